/*
 * Checks Sha256 against known digests, checks that feeding it in pieces gives the same digest as
 * feeding it the whole input, and checks that each stored payload, once inflated, has the size and
 * SHA-256 digest recorded for it. HexOf hashes a string in one Update and returns the hex form of
 * the digest.
 */
#include "src/store/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/store/payload_inflate.h"
#include "src/store/stored_payloads.h"

namespace pixdoc {
namespace {

std::string HexOf(const std::string& text) {
  Sha256 hasher;
  hasher.Update(text.data(), text.size());
  return HexDigest(hasher.Finish());
}

TEST(Sha256, MatchesThePublishedTestVectors) {
  EXPECT_EQ(HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(HexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(HexOf(std::string(1'000'000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecesGiveTheSameDigestAsTheWhole) {
  const std::string text(1000, 'x');
  Sha256 pieces;
  // Pieces of 37 bytes cross the 64-byte block edges at uneven points; 1000 bytes give 27 full
  // pieces and a last piece of 1 byte.
  for (std::size_t at = 0; at < text.size(); at += 37) {
    pieces.Update(text.data() + at, std::min<std::size_t>(37, text.size() - at));
  }
  EXPECT_EQ(HexDigest(pieces.Finish()), HexOf(text));
}

// The digests computed when the program was built describe the files the
// payloads inflate to.
TEST(StoredFileDigest, DescribesTheFileThePayloadCarries) {
  // All three stored payloads are checked the same way: inflate, then compare the size and the
  // digest.
  for (const auto& [payload, digest] : {std::pair{Jbig2Payload(), Jbig2FileDigest()},
                                        std::pair{PdfLibPayload(), PdfLibFileDigest()},
                                        std::pair{QhOcrPayload(), QhOcrFileDigest()}}) {
    const std::vector<std::uint8_t> file = InflatePayload(payload);
    EXPECT_EQ(digest.size, file.size());
    Sha256 hasher;
    hasher.Update(file.data(), file.size());
    EXPECT_EQ(hasher.Finish(), digest.sha256);
  }
}

}  // namespace
}  // namespace pixdoc
