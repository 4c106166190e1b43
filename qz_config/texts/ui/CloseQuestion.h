#pragma once
// The close protocols of the editing dialogs: what a modal result, the way the dialog was closed
// and whether something changed decide, and the question the window's close box asks.
#include <cstdint>

// A dialog that stores what it edits: OK stores; the window's close box asks the DISK_TXT
// `question` when something changed, Yes storing, No discarding and Cancel keeping the dialog
// open; the Cancel button and an unchanged close box discard without a question.
struct CloseDecision {
    bool store = false;
    bool canClose = true;
};
CloseDecision DecideClose(int modalResult, bool closedByButton, bool changed, int16_t question);

// A dialog whose controls hold the values it edits: OK keeps them; the window's close box asks
// the DISK_TXT `question` when something changed, Yes keeping the values, No putting back those of
// the opening and Cancel keeping the dialog open; every other way out puts them back.
enum class InPlaceClose {
    Keep,      // the values stay
    Restore,   // the values of the opening come back
    Discard,   // as Restore, chosen by No to the question
    StayOpen,  // Cancel to the question
};
InPlaceClose DecideInPlaceClose(int modalResult, bool closedByButton, bool changed, int16_t question);
