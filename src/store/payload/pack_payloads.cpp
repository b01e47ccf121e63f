// Build-time tool: packs built helpers into the stored payload format (4-byte
// little-endian size, then a zlib stream) and writes the source that links
// them into the program.
//
//   pack_payloads OUTPUT.cpp NAME FILE [NAME FILE ...]
//
// Each NAME (e.g. Jbig2) becomes two functions of stored_payloads.h:
// NAMEPayload() returning FILE's payload and NAMEFileDigest() returning the
// size and SHA-256 of FILE itself, against which a deployed copy is judged.
// The payload bytes go to NAME.payload beside OUTPUT.cpp and are pulled in by
// the assembler (.incbin): no megabyte-long array literals for the compiler
// to chew on. The source names the payload's size and digest, so it changes,
// and recompiles, whenever a helper does.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "src/store/sha256.h"

namespace {

bool ReadFile(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

bool Pack(const std::vector<unsigned char>& file, std::string& payload) {
  if (file.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return false;
  uLongf packedSize = compressBound(static_cast<uLong>(file.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, file.data(), static_cast<uLong>(file.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return false;
  const auto size = static_cast<std::uint32_t>(file.size());
  payload.clear();
  for (int shift = 0; shift < 32; shift += 8) payload.push_back(static_cast<char>(size >> shift));
  payload.append(reinterpret_cast<const char*>(packed.data()), packedSize);
  return true;
}

std::string AsmQuoted(const std::string& path) {
  std::string quoted = "\\\"";
  for (char c : path) {
    if (c == '"' || c == '\\') quoted += "\\\\\\";
    quoted += c;
  }
  return quoted + "\\\"";
}

std::string DigestInitialiser(const pixdoc::Sha256Digest& digest) {
  std::ostringstream out;
  out << "{";
  for (std::size_t i = 0; i < digest.size(); ++i) {
    out << (i == 0 ? "" : ", ") << static_cast<unsigned>(digest[i]);
  }
  out << "}";
  return out.str();
}

// The definitions that give the program one payload: its bytes linked in
// from the payload file, and the size and SHA-256 of the file it inflates to.
void EmitPayload(std::ostream& source, const std::string& name, const std::string& input,
                 const std::string& payloadPath, std::size_t fileSize, std::size_t payloadSize,
                 const pixdoc::Sha256Digest& digest) {
  const std::string function = name + "Payload";
  const std::string begin = "pixdoc_payload_" + function + "_begin";
  const std::string end = "pixdoc_payload_" + function + "_end";
  source << "// " << input << ": " << fileSize << " bytes, payload " << payloadSize
         << " bytes, SHA-256 " << pixdoc::HexDigest(digest) << "\n"
         << "asm(\".pushsection .rodata.pixdoc_payloads,\\\"a\\\",@progbits\\n\"\n"
         << "    \".balign 16\\n\"\n"
         << "    \".globl " << begin << "\\n.hidden " << begin << "\\n\"\n"
         << "    \".globl " << end << "\\n.hidden " << end << "\\n\"\n"
         << "    \"" << begin << ":\\n\"\n"
         << "    \".incbin " << AsmQuoted(payloadPath) << "\\n\"\n"
         << "    \"" << end << ":\\n\"\n"
         << "    \".popsection\\n\");\n"
         << "extern \"C\" __attribute__((visibility(\"hidden\"))) const std::uint8_t " << begin
         << "[];\n"
         << "extern \"C\" __attribute__((visibility(\"hidden\"))) const std::uint8_t " << end
         << "[];\n"
         << "std::span<const std::uint8_t> " << function << "() {\n"
         << "  return {" << begin << ", " << end << "};\n"
         << "}\n"
         << "StoredFileDigest " << name << "FileDigest() {\n"
         << "  return {" << fileSize << "u, " << DigestInitialiser(digest) << "};\n"
         << "}\n\n";
}

// Reads one helper, writes its payload file beside the output and its
// definitions into `source`; false (with the reason on stderr) on failure.
bool PackOne(const std::string& name, const std::string& input, const std::string& folder,
             std::ostream& source) {
  std::vector<unsigned char> file;
  std::string payload;
  if (!ReadFile(input, file)) {
    std::cerr << "pack_payloads: cannot read " << input << "\n";
    return false;
  }
  if (!Pack(file, payload)) {
    std::cerr << "pack_payloads: cannot compress " << input << "\n";
    return false;
  }
  const std::string payloadPath = folder + name + ".payload";
  pixdoc::Sha256 hasher;
  hasher.Update(file.data(), file.size());
  const pixdoc::Sha256Digest digest = hasher.Finish();
  if (!WriteFile(payloadPath, payload)) {
    std::cerr << "pack_payloads: cannot write " << payloadPath << "\n";
    return false;
  }
  EmitPayload(source, name, input, payloadPath, file.size(), payload.size(), digest);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::cerr << "usage: pack_payloads OUTPUT.cpp NAME FILE [NAME FILE ...]\n";
    return 2;
  }
  const std::string output = argv[1];
  const std::string folder = output.substr(0, output.rfind('/') + 1);

  std::ostringstream source;
  source << "// Generated at build time by pack_payloads from the built helpers.\n"
            "#include \"src/store/stored_payloads.h\"\n\n"
            "namespace pixdoc {\n\n";
  for (int i = 2; i < argc; i += 2) {
    if (!PackOne(argv[i], argv[i + 1], folder, source)) return 1;
  }
  source << "}  // namespace pixdoc\n";
  if (!WriteFile(output, source.str())) {
    std::cerr << "pack_payloads: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
