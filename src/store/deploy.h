// Writes the helpers carried inside the program to their fixed places below
// the deployment root, when they are first needed.
#pragma once

#include <string>

namespace pixdoc {

// $QHSOFT_HOME when set and not empty, else $XDG_DATA_HOME/qhsoft/, else
// ~/.local/share/qhsoft/; always ending with "/". Read on every call.
std::string DeploymentRoot();

// Writes <root>jbig2/jbig2 when no entry of that name exists (its content is
// never judged), then stores and returns the path; on failure raises and
// leaves Jbig2ExePath() as it was.
std::string DeployJbig2();
const std::string& Jbig2ExePath();

// Returns <root>pdflib/pdflib.so after writing it when its version record
// asks for it. Only the first successful call of a process checks; a failed
// call raises and the next call tries again.
std::string DeployPdfLib();

// Empties Jbig2ExePath and the deployed flag: what a process end does, and
// what lets a test start over as a fresh process would.
void ClearDeploymentState();

}  // namespace pixdoc
