#pragma once
// Mappings between the codes stored in the configuration and the list positions that the
// dialogs show them at. Modes depend on the device family (FamilyFlag40 offers three).

int ModeIndexToCode(int index);
int ModeCodeToIndex(int code);
// input is 1 or 3; any other input is taken as input 1.
int InputCodeToIndex(int input, int code);
int InputIndexToCode(int input, int index);
// 1 when function 0 of CurrentImage is used and a cluster member.
int IsFirstFunctionCluster();
