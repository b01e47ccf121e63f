// The OCR layout document: for one page image, every recognised word with
// its box in source pixels, its line and region numbers, and the page text.
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <Data>
//     <Bl_bz Left=".." Top=".." Width=".." Height="..">scale</Bl_bz>
//     <Area Left="0" Top="0" Width=".." Height=".." Text="page text">
//       <Word LineId=".." RegionId=".." Left=".." Top=".." Right=".." Bottom=".." Text=".."/>
//       (a word may also carry Vertical="1", set in a vertical column, and
//       Conf, the recogniser's confidence 0 to 100)
//     </Area>
//   </Data>
//
// Held in memory as a pugixml DOM whose text is UTF-8. Files are written
// as UTF-8 with that declaration and no byte-order mark; files are read in
// UTF-8, UTF-16 or UTF-32 (marked or recognisable by their first bytes) and
// in ISO-8859-1 when the declaration names it.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace pixdoc::ocr {

// The largest document file that is loaded. A dense newspaper page at
// 600 dpi holds about 15000 words, some 2 MB of XML; the limit keeps the DOM
// of any file (worst case: tiny empty elements, some 30 bytes of DOM per
// byte of file) within a few hundred megabytes.
inline constexpr std::uint64_t kMaxLayoutFileBytes = 8u << 20;

// The deepest nesting of elements that is loaded. The format needs three
// levels (Data, Area, Word) and a reader finds Area one level deeper too; a
// document nested far deeper is no layout document, and walking or writing
// it would cost time and memory that grow with its depth.
inline constexpr int kMaxLayoutDepth = 8;

class LayoutDocument {
 public:
  LayoutDocument() = default;
  LayoutDocument(const LayoutDocument&) = delete;
  LayoutDocument& operator=(const LayoutDocument&) = delete;
  LayoutDocument(LayoutDocument&&) = default;
  LayoutDocument& operator=(LayoutDocument&&) = default;

  // Replaces the whole content with the declaration (version "1.0",
  // encoding "utf-8") and the empty root element Data.
  void Reset();

  // Replaces the content with the document in `path`. On any failure the
  // content is left as it was and pixdoc::Error is raised:
  // "文件不存在!" + path; "文件读取失败!" + path + "," + reason;
  // "OCR文档加载失败!" + path + "," + reason for a file above
  // kMaxLayoutFileBytes, malformed or truncated XML, XML without a root
  // element, elements nested deeper than kMaxLayoutDepth, a character
  // reference to NUL (it would cut its word short), or an encoding that the declaration names and that is not
  // read here (the text would otherwise be taken for UTF-8 and garbled).
  void Load(const std::string& path);
  // The same for a document handed over as text; `origin` names it in the
  // messages.
  void LoadText(std::string_view xml, const std::string& origin);

  // Writes the document to `path` so that the name never holds a partial
  // file; raises "文件写入失败!" + path + "," + reason.
  void Save(const std::string& path) const;

  // The document as it is written to a file; empty when there is no root
  // element (a document that was never filled nor loaded).
  [[nodiscard]] std::string XmlText() const;
  [[nodiscard]] bool IsEmpty() const { return !xml_.document_element(); }

  // The root element (Data in every document this system fills).
  [[nodiscard]] pugi::xml_node Root() const { return xml_.document_element(); }

 private:
  pugi::xml_document xml_;
};

}  // namespace pixdoc::ocr
