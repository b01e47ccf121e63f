// Writes the helpers carried inside the program to their fixed places below
// the deployment root, when they are first needed, and writes them again
// whenever the copy there is not exactly the one the program carries.
#pragma once

#include <optional>
#include <string>

namespace pixdoc {

// $QHSOFT_HOME when set and not empty, else $XDG_DATA_HOME/qhsoft/, else
// ~/.local/share/qhsoft/; always ending with "/". Read on every call.
std::string DeploymentRoot();

// What is wrong with DeploymentRoot() as a place for the helpers, made
// when missing: "部署目录不可用!" + folder + "," + the reason (not a folder,
// cannot be made, not writable, owned or writable by another user); nothing
// when it can be used. A run asks once at its start, so an unusable root is
// said once rather than with every image.
[[nodiscard]] std::optional<std::string> DeploymentRootProblem();

// The encoder path: $PIXDOC_JBIG2 when set and not empty (a user's own
// encoder, used as it is and never written over); otherwise
// <root>jbig2/jbig2, written unless an intact copy of the stored encoder is
// already there (checked once per process and root). Stores and returns the
// path; on failure raises and leaves Jbig2ExePath() as it was.
std::string DeployJbig2();
const std::string& Jbig2ExePath();

// Returns <root>pdflib/pdflib.so after writing it when its version record
// asks for it or the copy there is not intact. Only the first successful
// call of a process checks; a failed call raises and the next call tries
// again.
std::string DeployPdfLib();

// Returns <root>pdflib/sRGB.icc (the output intent profile of PDF/A
// documents) after writing it when its version record asks for it or the
// copy there is not intact; checked once per process like DeployPdfLib.
std::string DeploySrgbProfile();

// Returns <root>qhocr/qhocr (the OCR helper) after writing it when its
// version record is missing or below "20181102" or the copy there is not
// intact; its record section keeps the stored name "qhocr". Only the first
// successful call of a process checks; a failed call raises and the next
// call tries again.
std::string DeployQhOcr();

// Empties Jbig2ExePath and the deployed flags: what a process end does, and
// what lets a test start over as a fresh process would.
void ClearDeploymentState();

}  // namespace pixdoc
