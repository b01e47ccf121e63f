// Prints the text of every page of a PDF as pdf.js (Firefox's PDF engine)
// gives it to a browser's search: the items of getTextContent() joined with
// nothing between them and a line feed after each item that ends a line
// (hasEOL), as the viewer's find controller joins them. Pages are separated
// by a form feed.
//   node extract_text.mjs FILE.pdf
import { readFile } from "node:fs/promises";
import { getDocument, VerbosityLevel } from "pdfjs-dist/legacy/build/pdf.mjs";

const path = process.argv[2];
if (!path) {
  console.error("usage: node extract_text.mjs FILE.pdf");
  process.exit(2);
}

const data = new Uint8Array(await readFile(path));
const pdf = await getDocument({
  data,
  verbosity: VerbosityLevel.ERRORS,
  disableFontFace: true,
  useSystemFonts: false,
  isEvalSupported: false,
}).promise;

const pages = [];
for (let n = 1; n <= pdf.numPages; ++n) {
  const page = await pdf.getPage(n);
  const content = await page.getTextContent();
  let text = "";
  for (const item of content.items) {
    // Marked-content items carry no str.
    if (typeof item.str !== "string") continue;
    text += item.str;
    if (item.hasEOL) text += "\n";
  }
  pages.push(text);
  page.cleanup();
}
process.stdout.write(pages.join("\f"));
await pdf.destroy();
