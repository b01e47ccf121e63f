// The OCR helper kept running by the thread that recognises pages
// (helper_serving.h): started at the first page, it takes one page after
// another with its model loaded, so a run loads each language's model once
// per converting process instead of once per page. One helper per thread,
// so one model set per converting process; it is ended by
// ReleaseKeptHelper (the end of a run) or with the thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/run_and_wait.h"

namespace pixdoc::ocr {

// Hands the nine arguments of one helper call to the calling thread's kept
// copy of `helperFile`, starting it when there is none, when the one there
// has ended, or when it runs another file (or the file was replaced since).
// The outcome is what RunAndWait would report for the one-shot call:
// Exited with the helper's exit status; CouldNotStart; KilledBySignal or
// Exited when the helper ended in the middle of the page (the page then has
// no answer, and the next call starts a new helper); GivenUp when the
// application began terminating (the helper is stopped); TimedOut when the
// time limit of SetKeptHelperTimeLimit passed first, and BadAnswer when
// the helper answered anything but one status line (the helper is stopped
// in both cases, and the page has no answer).
[[nodiscard]] ProcessOutcome RunKeptHelper(const std::string& helperFile,
                                           const std::vector<std::string>& arguments);

// RunKeptHelper in two halves, so that the thread works on while the helper
// reads the page. SendToKeptHelper hands the call over, starting the helper
// as RunKeptHelper does; it returns the outcome when the call could not be
// handed over (CouldNotStart), and nothing when the answer is to be taken by
// AwaitKeptHelper, which reports as RunKeptHelper does. One page at a time:
// a page handed over is awaited or dropped before the next is sent.
[[nodiscard]] std::optional<ProcessOutcome> SendToKeptHelper(
    const std::string& helperFile, const std::vector<std::string>& arguments);
[[nodiscard]] ProcessOutcome AwaitKeptHelper();

// Starts the calling thread's kept copy of `helperFile` ahead of its first
// page, with the model of language row `languageRow` loaded while the run
// prepares that page; nothing when one of that file already runs. A helper
// that cannot start is left for the first page to start and report.
void PrestartKeptHelper(const std::string& helperFile, int languageRow);

// Drops the page handed over and not awaited: an answer that has already
// come is read and dropped; a helper still reading the page is stopped (the
// next page starts a new one).
void DropKeptHelperPage();

// The calling thread's pages from now on must be read within `limit` of
// now (the time limit of the image they belong to), whatever the helper
// does (a stopped helper included); until ClearKeptHelperTimeLimit.
void SetKeptHelperTimeLimit(std::chrono::milliseconds limit);
void ClearKeptHelperTimeLimit();

// Ends the calling thread's kept helper, if any, and frees its model.
void ReleaseKeptHelper();

// The process id of the calling thread's kept helper; -1 when there is none
// (tests stop it on purpose).
[[nodiscard]] int KeptHelperPid();

}  // namespace pixdoc::ocr
