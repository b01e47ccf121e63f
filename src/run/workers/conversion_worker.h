// The hidden worker mode of pixdoc and pixdoc-cli: a process that converts
// the images a run hands it, one after another, each exactly as the run
// would in its own process (ConvertImageJob), and answers each job with the
// image's record. Each worker has its own temporary folder, its own loaded
// PDF library and its own helper waits, so conversions in different
// workers share nothing but the output tree.
//
// Started as: program kWorkerFlag TEMP_FOLDER CODEC_THREADS, with a stream
// socket as its standard input and output (worker_protocol.h); CODEC_THREADS
// is the worker's share of the cores for the JPEG 2000 codec
// (imaging/codec_threads.h). It ends when the run
// closes the socket, removing its temporary folder. SIGINT and SIGTERM do
// not end it: they mark the process as ending (os::SetTerminating), so a
// helper wait gives up and an image that fails because of it is dropped,
// with no PDF left under its name; the worker then waits for the run to
// close the socket.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pixdoc {

inline constexpr std::string_view kWorkerFlag = "--pixdoc-worker";

// True when a program's arguments (after its name) ask for the worker mode;
// main() asks before anything else, the window before QApplication exists.
[[nodiscard]] bool IsWorkerCommand(int argc, char** argv);

// The worker's whole life; returns the process's exit status: 0 after the
// run closed the socket, 64 for arguments it does not understand, 2 when
// the socket failed or carried something that is not a job.
int RunConversionWorker(int argc, char** argv);

}  // namespace pixdoc
