#pragma once
// Enforcing the ranges of a form's numeric edit fields before its values are taken.
//
// A numeric edit field takes part by declaring a slot or invokable method without arguments
//     Q_INVOKABLE void CheckRange();
// that puts a value outside its enforced range back to the nearest limit (and does nothing
// otherwise). CheckEditRanges finds such fields through Qt's meta-object system, so the
// forms need no link to the control library for it.
class QWidget;

// Calls CheckRange() of every numeric edit field of `form`, in creation order.
void CheckEditRanges(QWidget* form);
// The same operation; the entry point of the editors' close and save checks.
void CheckEditRangesWord(QWidget* form);
