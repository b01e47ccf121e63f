// node pdfjs_render.mjs PDF DPI OUT.png: the first page as pdf.js draws it
// (pdfjs-dist and its canvas from bench/ocr/pdfjs, installed by npm ci there).
import { readFile, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";

const require = createRequire(new URL("../ocr/pdfjs/package.json", import.meta.url));
const pdfjs = await import(require.resolve("pdfjs-dist/legacy/build/pdf.mjs"));
const { createCanvas } = require("@napi-rs/canvas");

const [pdfPath, dpi, out] = process.argv.slice(2);
const data = new Uint8Array(await readFile(pdfPath));
const doc = await pdfjs.getDocument({ data, isEvalSupported: false, verbosity: 0 }).promise;
const page = await doc.getPage(1);
const viewport = page.getViewport({ scale: Number(dpi) / 72 });
const canvas = createCanvas(Math.round(viewport.width), Math.round(viewport.height));
const context = canvas.getContext("2d");
context.fillStyle = "white";
context.fillRect(0, 0, canvas.width, canvas.height);
await page.render({ canvasContext: context, viewport }).promise;
await writeFile(out, canvas.toBuffer("image/png"));
await doc.destroy();
