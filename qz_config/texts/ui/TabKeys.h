#pragma once
// The pages of a tab widget whose tabs are hidden cannot be reached: Ctrl+Tab and Ctrl+Shift+Tab
// (round the end), and the arrow keys and the mouse wheel on the tab row, visit only the pages
// whose tabs are shown (Qt's own handling steps onto hidden ones, as long as they are enabled).
// Ctrl+Tab and Ctrl+Shift+Tab work from every control of the pages, also from a grid or a text box
// that would keep Tab for itself, and from controls added later.
class QTabWidget;

void KeepHiddenPagesUnreachable(QTabWidget* tabs);
