#pragma once
// The trace log of manual mode: a text file (*.TRC) with one line per measured result, kept
// open for appending from the start to the stop of a trace. Its numbering continues after the
// last line of an existing file.
#include <cstdint>
#include <string>

#include "link/MainLoopState.h"
#include "texts/DatenPfad.h"

// The number of the next trace line; set when a log is opened.
extern int32_t TraceLineNumber;
// (TraceLineLimit, the most lines the trace memo keeps, lives with the configuration state.)

// The number that follows the last line of `text` (the content of an existing file): the
// last non-empty line is found by its line end; when it starts with a number followed by a
// word, the number after it (`TraceLineAfter`), else 0.
int32_t NextTraceLineNumber(const std::string& text);
// The number of the line after the line numbered `number`. The numbering starts again at 0 where
// it cannot go on within the range of a line number (and after a number below 0, which the log
// never writes).
int32_t TraceLineAfter(long long number);

// Sets `nextNumber` from the file named by `path` (0 for a missing or unreadable file) and
// opens it for appending (created when missing), never through a symbolic link. 1 when the file
// is open.
int OpenTraceLog(TDatenPfad& path, int32_t& nextNumber);
// Writes `line` with CR LF straight into the file. 1 written, 0 no log open, -1 the write failed.
int AppendTraceLog(const std::string& line);
// Closes the log when one is open; always 1.
int CloseTraceLog();
bool TraceLogOpen();

// The two lines of one result, from TraceSample as captured: the memo's and the file's. A
// result of a cluster member with two different angles names the function of the other side
// (renumbered in `sample`) and shows both angles.
struct TraceLines {
    std::string Memo;
    std::string File;
};
TraceLines FormatTraceLines(TTraceEntry& sample, int32_t lineNumber, bool clusterMember);
