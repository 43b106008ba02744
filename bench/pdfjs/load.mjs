// Opens PDF files with pdf.js in node the way a web viewer does over the
// network: every byte comes through a range transport that serves the file in
// 64 KiB-aligned chunks on request and counts what it hands over.
//
//   node load.mjs [--chunk BYTES] [--trace] [--warnings] FILE...
//   node load.mjs --pages [--chunk BYTES] [--trace] [--warnings] FILE...
//   node load.mjs --check [--trace] [--warnings] FILE...
//
// Default mode: for each file, the bytes fetched from the start until page
// one's operator list is ready (the document opened, then page 1 fetched and
// its operator list built: what drawing page one needs). One tab-separated
// line per file:
//
//   file  size  pages  fetched  requests  notes
//
// --pages: for each file, the bytes fetched until the document is open
// (pdf.js has looked up the last page by then, to check the page count),
// until page one's operator list is ready, and, each in a visit of its own
// from the start, until the middle page's and the last page's are:
//
//   file  size  pages  chunk  document  first  middle  last  notes
//
// --chunk BYTES: the chunk size (64 KiB unless given).
//
// --check: the document opens and the operator list of every page can be
// built. One line per file ("ok" or "FAIL" first).
//
// In both modes a file fails (and the exit status is 1) when pdf.js cannot
// open it, a page cannot be read, or pdf.js had to rebuild the
// cross-reference data by scanning the file or found the page tree's /Count
// wrong (it says so in a warning and carries on, so such a file would
// otherwise look fine). Other warnings of pdf.js (fonts, content) are
// counted in the notes; --warnings prints them on stderr. --trace prints
// every range request on stderr.
//
// The transport starts with no data at all, and pdf.js reads through it
// with disableAutoFetch and disableStream on, so it fetches only the chunks
// it asks for: the head of the file, its tail (startxref and the trailer),
// the cross-reference data, and the objects it reads.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

let CHUNK = 64 * 1024;

// Warnings after which pdf.js goes on with a document other than the one
// the file describes: the file's structure did not serve.
const STRUCTURAL = [
  /Indexing all PDF objects/,
  /invalid \/Pages tree \/Count/,
];

const require = createRequire(import.meta.url);
let pdfjs;
try {
  pdfjs = await import("pdfjs-dist/legacy/build/pdf.mjs");
  // The worker's code runs in this thread (node has no web workers for it).
  globalThis.pdfjsWorker = await import("pdfjs-dist/legacy/build/pdf.worker.mjs");
} catch (e) {
  console.error("pdfjs-dist is not installed: run `cd bench/pdfjs && npm ci` (" + e.message + ")");
  process.exit(2);
}
const pkgDir = path.dirname(require.resolve("pdfjs-dist/package.json"));
const { version } = JSON.parse(fs.readFileSync(path.join(pkgDir, "package.json"), "utf8"));

// Serves byte ranges of one file and counts them. pdf.js asks for whole
// chunks (begin a multiple of the chunk size, end one too or the file's
// end); anything else would make the count mean something else, so it is
// an error.
class FileRangeTransport extends pdfjs.PDFDataRangeTransport {
  constructor(file, trace) {
    const fd = fs.openSync(file, "r");
    const size = fs.fstatSync(fd).size;
    super(size, new Uint8Array(0));
    this.fd = fd;
    this.size = size;
    this.trace = trace;
    this.fetched = 0;
    this.requests = 0;
    this.failure = null;
  }

  requestDataRange(begin, end) {
    // The answer comes later, as over a network: pdf.js registers the
    // request's reader only after this call returns.
    setImmediate(() => {
      if (this.fd === null) return;
      if (begin % CHUNK !== 0 || (end % CHUNK !== 0 && end !== this.size) || end <= begin ||
          end > this.size) {
        this.failure ??= `pdf.js asked for bytes ${begin}-${end}, not whole ${CHUNK}-byte chunks`;
        return;
      }
      const chunk = new Uint8Array(end - begin);
      let done = 0;
      while (done < chunk.length) {
        const n = fs.readSync(this.fd, chunk, done, chunk.length - done, begin + done);
        if (n <= 0) break;
        done += n;
      }
      this.fetched += chunk.length;
      this.requests += 1;
      if (this.trace) console.error(`  range ${begin}-${end} (${chunk.length} bytes)`);
      this.onDataRange(begin, chunk);
    });
  }

  close() {
    if (this.fd !== null) fs.closeSync(this.fd);
    this.fd = null;
  }
}

// pdf.js reports warnings with console.log("Warning: ..."), from the worker
// code that runs in this thread too: they are caught here, per document.
let warnings = [];
const consoleLog = console.log;
console.log = (...args) => {
  const text = args.join(" ");
  if (text.startsWith("Warning: ")) warnings.push(text.slice(9));
  else consoleLog(...args);
};

function options(transport) {
  return {
    range: transport,
    rangeChunkSize: CHUNK,
    disableAutoFetch: true,
    disableStream: true,
    verbosity: pdfjs.VerbosityLevel.WARNINGS,
    // Font and character map data pdf.js needs for some pages come from the
    // package, not from the file: they are not counted.
    standardFontDataUrl: path.join(pkgDir, "standard_fonts") + path.sep,
    cMapUrl: path.join(pkgDir, "cmaps") + path.sep,
    cMapPacked: true,
  };
}

// Runs one document through `work(doc)`, and gives the transport's figures,
// the page count and the warnings, or the failure.
async function withDocument(file, trace, work) {
  warnings = [];
  let transport;
  try {
    transport = new FileRangeTransport(file, trace);
  } catch (e) {
    return { error: e.message };
  }
  const task = pdfjs.getDocument(options(transport));
  const result = { size: transport.size };
  try {
    const doc = await task.promise;
    result.pages = doc.numPages;
    await work(doc, transport, result);
  } catch (e) {
    result.error = (e && e.message) || String(e);
  }
  await task.destroy().catch(() => {});
  transport.close();
  result.error ??= transport.failure;
  result.warnings = warnings;
  const structural = warnings.filter((w) => STRUCTURAL.some((re) => re.test(w)));
  if (!result.error && structural.length) result.error = structural[0];
  return result;
}

function notes(result) {
  const n = result.warnings.length;
  return n ? `${n} warning${n === 1 ? "" : "s"}` : "-";
}

async function firstPage(file, trace) {
  return withDocument(file, trace, async (doc, transport, result) => {
    const page = await doc.getPage(1);
    await page.getOperatorList();
    result.fetched = transport.fetched;
    result.requests = transport.requests;
  });
}

// 'pageCosts()' - the bytes to open the document, to draw page one, and,
// from the start again each time, to draw the middle page and the last.
async function pageCosts(file, trace) {
  const costs = {};
  const first = await withDocument(file, trace, async (doc, transport, result) => {
    costs.document = transport.fetched;
    const page = await doc.getPage(1);
    await page.getOperatorList();
    costs.first = transport.fetched;
  });
  if (first.error) return first;
  const middle = Math.floor((first.pages - 1) / 2) + 1;
  for (const [key, number] of [["middle", middle], ["last", first.pages]]) {
    const r = await withDocument(file, trace, async (doc, transport) => {
      const page = await doc.getPage(number);
      await page.getOperatorList();
      costs[key] = transport.fetched;
    });
    if (r.error) return r;
    first.warnings.push(...r.warnings);
  }
  return { ...first, ...costs };
}

async function everyPage(file, trace) {
  return withDocument(file, trace, async (doc, transport, result) => {
    for (let i = 1; i <= doc.numPages; ++i) {
      try {
        const page = await doc.getPage(i);
        await page.getOperatorList();
        page.cleanup();
      } catch (e) {
        throw new Error(`page ${i}: ${(e && e.message) || e}`);
      }
    }
    result.fetched = transport.fetched;
  });
}

const args = process.argv.slice(2);
const chunkAt = args.indexOf("--chunk");
if (chunkAt >= 0) {
  CHUNK = /^[1-9][0-9]*$/.test(args[chunkAt + 1] ?? "") ? Number(args[chunkAt + 1]) : 0;
  args.splice(chunkAt, 2);
}
const flags = new Set(args.filter((a) => a.startsWith("--")));
const files = args.filter((a) => !a.startsWith("--"));
const unknown = [...flags].filter((f) => !["--check", "--pages", "--trace", "--warnings"].includes(f));
if (unknown.length || !files.length || !CHUNK || (flags.has("--check") && flags.has("--pages"))) {
  console.error("usage: node load.mjs [--check | --pages] [--chunk BYTES] [--trace] [--warnings] FILE...");
  process.exit(2);
}
const check = flags.has("--check");
const pagesMode = flags.has("--pages");
const trace = flags.has("--trace");

let failed = 0;
if (pagesMode)
  consoleLog(`# pdf.js ${version}, bytes fetched\n# file\tsize\tpages\tchunk\tdocument\tfirst\tmiddle\tlast\tnotes`);
else if (!check) consoleLog(`# pdf.js ${version}, ${CHUNK}-byte chunks\n# file\tsize\tpages\tfetched\trequests\tnotes`);
for (const file of files) {
  if (trace) console.error(file);
  if (pagesMode) {
    const r = await pageCosts(file, trace);
    if (r.error) ++failed;
    const cells = r.error ? ["-", "-", "-", "-", `FAIL: ${r.error}`] : [r.document, r.first, r.middle, r.last, notes(r)];
    consoleLog([file, r.size ?? "-", r.pages ?? "-", CHUNK, ...cells].join("\t"));
    continue;
  }
  const r = check ? await everyPage(file, trace) : await firstPage(file, trace);
  if (flags.has("--warnings")) for (const w of r.warnings ?? []) console.error(`${file}: warning: ${w}`);
  if (r.error) {
    ++failed;
    if (check) consoleLog(`FAIL\t${file}\t${r.error}`);
    else consoleLog(`${file}\t${r.size ?? "-"}\t${r.pages ?? "-"}\t${r.fetched ?? "-"}\t${r.requests ?? "-"}\tFAIL: ${r.error}`);
  } else if (check) {
    consoleLog(`ok\t${file}\t${r.pages} pages\t${notes(r)}`);
  } else {
    consoleLog(`${file}\t${r.size}\t${r.pages}\t${r.fetched}\t${r.requests}\t${notes(r)}`);
  }
}
process.exit(failed ? 1 : 0);
