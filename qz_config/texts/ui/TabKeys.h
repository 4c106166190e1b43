#pragma once
// Ctrl+Tab and Ctrl+Shift+Tab of a tab widget visit only the pages whose tabs are shown (Qt's
// own handling steps onto hidden ones, as long as they are enabled).
class QTabWidget;

void KeepHiddenPagesUnreachable(QTabWidget* tabs);
