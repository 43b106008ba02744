// Opens PDF files with PDFium's progressive loader (the FPDFAvail functions,
// as a browser's built-in viewer drives them) in node, over a model of range
// requests: the viewer starts with the file's first chunk only; whatever
// PDFium asks for, by a download hint or by asking whether bytes are there,
// is loaded rounded out to whole chunks; a read of bytes that were not
// loaded is refused and counted as a fault.
//
//   node avail.mjs [--chunk BYTES]... [--trace] [--password PW] FILE...
//   node avail.mjs --check [--trace] [--password PW] INPUT OUTPUT [INPUT OUTPUT]...
//
// Default mode: for each file and each chunk size (64 KiB and 1 KiB unless
// --chunk says otherwise; repeatable), the bytes loaded until the document
// is available, until page one is, until the middle page is and until the
// last page is, each page in a session of its own that starts from the first
// chunk again (what a reader following a link to that page waits for). One
// tab-separated line per file and chunk size:
//
//   file  size  pages  chunk  linearized  document  first  middle  last  faults  notes
//
// --check: for each pair, PDFium calls OUTPUT linearized; at 1 KiB chunks
// the document, and the first, middle and last pages, each become available
// without a fault and, for a file of more than one page and more than eight
// chunks, without the whole file: without PDFium asking for every byte of
// it, as it does when it throws the hint tables away (in a small file the
// rounding to chunks alone may bring what is left along with a page's part
// and the cross-reference table). Page one renders from the bytes loaded for
// it, without a fault, as PDFium renders page one of INPUT read whole. One
// line per pair: "ok" or "FAIL", OUTPUT, the reasons.
//
// --password PW opens the files named after it with the password PW (until
// the next --password; "--password ''" goes back to none). --trace prints
// every load on stderr. Exit status: 0, 1 when a file failed, 2 on a usage
// error or when the package is missing.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
let pdfium, version;
try {
  const { init } = await import("@embedpdf/pdfium");
  const wasmPath = require.resolve("@embedpdf/pdfium/pdfium.wasm");
  pdfium = (await init({ wasmBinary: fs.readFileSync(wasmPath) })).pdfium;
  ({ version } = JSON.parse(fs.readFileSync(path.join(path.dirname(wasmPath), "..", "package.json"), "utf8")));
} catch (e) {
  console.error("@embedpdf/pdfium is not installed: run `cd bench/pdfium && npm ci` (" + e.message + ")");
  process.exit(2);
}
pdfium._FPDF_InitLibrary();

// Return values of fpdf_dataavail.h.
const DATA_ERROR = -1, DATA_AVAIL = 1;
const LINEARIZED = 1;
const RENDER_ANNOTATIONS = 0x01;

// The callbacks PDFium calls go to the one session open at a time.
let session = null;
const isDataAvail = pdfium.addFunction((self, offset, size) => (session.has(offset, size) ? 1 : session.miss(offset, size)), "iiii");
const getBlock = pdfium.addFunction((param, position, buf, size) => session.read(position, buf, size), "iiiii");
const addSegment = pdfium.addFunction((self, offset, size) => session.want(offset, size), "viii");

// 'Session' - one visit of a viewer to one file: what has arrived, what
// PDFium asked for, what it read that had not.
class Session {
  constructor(bytes, chunk, trace) {
    this.bytes = bytes;
    this.chunk = chunk;
    this.trace = trace;
    this.arrived = new Uint8Array(Math.ceil(bytes.length / chunk));
    this.loaded = 0;
    this.faults = 0;
    this.wanted = [];
    this.sequential = 0;  // loads made with nothing asked for
    this.asked = [];      // the byte ranges loaded, before rounding to chunks
    this.load(0, 1);
  }

  chunks(offset, size) {
    const first = Math.floor(offset / this.chunk);
    const end = Math.min(this.arrived.length, Math.ceil((offset + Math.max(size, 1)) / this.chunk));
    return [first, end];
  }

  has(offset, size) {
    if (offset + size > this.bytes.length) return false;
    const [first, end] = this.chunks(offset, size);
    for (let c = first; c < end; ++c) if (!this.arrived[c]) return false;
    return true;
  }

  // PDFium asked whether bytes are there and they are not: the viewer
  // requests them, as it does on such a question.
  miss(offset, size) {
    this.want(offset, size);
    return 0;
  }

  want(offset, size) {
    if (offset < this.bytes.length) this.wanted.push([offset, size]);
  }

  read(position, buf, size) {
    if (position + size > this.bytes.length || !this.has(position, size)) {
      ++this.faults;
      if (this.trace) console.error(`  fault: read of ${size} bytes at ${position}, not loaded`);
      return 0;
    }
    pdfium.HEAPU8.set(this.bytes.subarray(position, position + size), buf);
    return 1;
  }

  load(offset, size) {
    this.asked.push([offset, Math.min(offset + Math.max(size, 1), this.bytes.length)]);
    const [first, end] = this.chunks(offset, size);
    let got = 0;
    for (let c = first; c < end; ++c) {
      if (this.arrived[c]) continue;
      this.arrived[c] = 1;
      got += Math.min(this.chunk, this.bytes.length - c * this.chunk);
    }
    if (got && this.trace) console.error(`  load ${offset}+${size}: ${got} bytes`);
    this.loaded += got;
    return got;
  }

  // 'serve()' - loads what PDFium asked for. When it asked for nothing new,
  // the next chunk not yet there arrives, as the rest of the file does
  // behind the requests. False once the whole file is there.
  serve() {
    const wanted = this.wanted;
    this.wanted = [];
    let got = 0;
    for (const [offset, size] of wanted) got += this.load(offset, size);
    if (got) return true;
    const next = this.arrived.indexOf(0);
    if (next < 0) return false;
    ++this.sequential;
    this.load(next * this.chunk, 1);
    return true;
  }

  whole() {
    return this.loaded === this.bytes.length;
  }

  // 'askedWhole()' - whether the ranges asked for, before rounding to
  // chunks, cover every byte of the file: in a small file the rounding
  // alone can make every chunk arrive.
  askedWhole() {
    const ranges = [...this.asked].sort((a, b) => a[0] - b[0]);
    let reached = 0;
    for (const [begin, end] of ranges) {
      if (begin > reached) return false;
      reached = Math.max(reached, end);
    }
    return reached >= this.bytes.length;
  }
}

// C memory for the duration of one call; freed by 'release()'.
function allocate(bytes) {
  const p = pdfium._malloc(Math.max(bytes.length, 1));
  pdfium.HEAPU8.set(bytes, p);
  return p;
}
function cString(text) {
  return text === null ? allocate(new Uint8Array(0)) : allocate(new TextEncoder().encode(text + "\0"));
}

// 'openAvail()' - a progressive load of bytes at the given chunk size: the
// loader and the document once available, or the reason it is not.
// 'ask' is called with the loader until PDFium gives an answer other than
// "not yet", serving it the bytes it asked for meanwhile.
function openAvail(bytes, chunk, password, trace) {
  const s = new Session(bytes, chunk, trace);
  session = s;
  const mem = [];
  const struct = (words) => {
    const p = pdfium._malloc(words.length * 4);
    words.forEach((w, i) => pdfium.setValue(p + 4 * i, w, "i32"));
    mem.push(p);
    return p;
  };
  const fileAvail = struct([1, isDataAvail]);
  const access = struct([bytes.length, getBlock, 0]);
  const hints = struct([1, addSegment]);
  const avail = pdfium._FPDFAvail_Create(fileAvail, access);
  const state = { s, avail, doc: 0, mem, hints, error: null };
  state.ask = (call) => {
    for (;;) {
      const r = call();
      if (r === DATA_AVAIL) return true;
      if (r === DATA_ERROR) return false;
      if (!s.serve()) return call() === DATA_AVAIL;
    }
  };
  if (!avail) {
    state.error = "FPDFAvail_Create failed";
    return state;
  }
  if (!state.ask(() => pdfium._FPDFAvail_IsDocAvail(avail, hints))) {
    state.error = "the document never became available";
    return state;
  }
  state.docBytes = s.loaded;
  state.linearized = pdfium._FPDFAvail_IsLinearized(avail);
  const pw = cString(password);
  state.doc = pdfium._FPDFAvail_GetDocument(avail, pw);
  pdfium._free(pw);
  if (!state.doc) state.error = `FPDFAvail_GetDocument failed (error ${pdfium._FPDF_GetLastError()})`;
  return state;
}

function closeAvail(state) {
  if (state.doc) pdfium._FPDF_CloseDocument(state.doc);
  if (state.avail) pdfium._FPDFAvail_Destroy(state.avail);
  for (const p of state.mem) pdfium._free(p);
  session = null;
}

// 'pageAvail()' - loads page k (0-based) in the open state; true once PDFium
// says it is available.
function pageAvail(state, k) {
  return state.ask(() => pdfium._FPDFAvail_IsPageAvail(state.avail, k, state.hints));
}

// 'render()' - page k of doc as 8-bit grey values at 72 dots per inch (at
// most 1000 pixels a side), white behind, annotations drawn.
function render(doc, k) {
  const page = pdfium._FPDF_LoadPage(doc, k);
  if (!page) return null;
  const w0 = pdfium._FPDF_GetPageWidthF(page), h0 = pdfium._FPDF_GetPageHeightF(page);
  const scale = Math.min(1, 1000 / Math.max(w0, h0, 1));
  const w = Math.max(1, Math.round(w0 * scale)), h = Math.max(1, Math.round(h0 * scale));
  const bitmap = pdfium._FPDFBitmap_Create(w, h, 0);
  pdfium._FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xffffffff);
  pdfium._FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, 0, RENDER_ANNOTATIONS);
  const stride = pdfium._FPDFBitmap_GetStride(bitmap);
  const buf = pdfium._FPDFBitmap_GetBuffer(bitmap);
  const heap = pdfium.HEAPU8;
  const grey = new Uint8Array(w * h);
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const i = buf + y * stride + 4 * x;
      grey[y * w + x] = (heap[i] * 29 + heap[i + 1] * 150 + heap[i + 2] * 77) >> 8;  // B, G, R
    }
  pdfium._FPDFBitmap_Destroy(bitmap);
  pdfium._FPDF_ClosePage(page);
  return { w, h, grey };
}

// 'renderWhole()' - page one of a file read whole.
function renderWhole(bytes, password) {
  const p = allocate(bytes);
  const pw = cString(password);
  const doc = pdfium._FPDF_LoadMemDocument(p, bytes.length, pw);
  pdfium._free(pw);
  let r = null, error = null, pages = 0;
  if (!doc) {
    error = `PDFium cannot open it (error ${pdfium._FPDF_GetLastError()})`;
  } else {
    pages = pdfium._FPDF_GetPageCount(doc);
    r = render(doc, 0);
    if (!r) error = "PDFium cannot load its page one";
    pdfium._FPDF_CloseDocument(doc);
  }
  pdfium._free(p);
  return { image: r, error, pages };
}

// Two renders of page one differ where a pixel's grey value differs by more
// than this; they agree when no more than SAME_FRACTION of the pixels do.
const PIXEL_TOLERANCE = 16;
const SAME_FRACTION = 0.001;

function compareImages(a, b) {
  if (a.w !== b.w || a.h !== b.h) return `page one renders ${b.w}x${b.h} pixels, the input's ${a.w}x${a.h}`;
  let off = 0;
  for (let i = 0; i < a.grey.length; ++i) if (Math.abs(a.grey[i] - b.grey[i]) > PIXEL_TOLERANCE) ++off;
  if (off > a.grey.length * SAME_FRACTION)
    return `page one renders differently from the input's: ${off} of ${a.grey.length} pixels differ`;
  return null;
}

// 'measure()' - the loads of one file at one chunk size.
function measure(bytes, chunk, password, trace) {
  const r = { linearized: "-", document: "-", first: "-", middle: "-", last: "-", faults: 0, notes: [] };
  const first = openAvail(bytes, chunk, password, trace);
  if (first.error) {
    r.faults = first.s.faults;
    r.notes.push(first.error);
    closeAvail(first);
    return r;
  }
  r.linearized = first.linearized === LINEARIZED ? "yes" : "no";
  r.document = first.docBytes;
  const pages = pdfium._FPDF_GetPageCount(first.doc);
  r.pages = pages;
  const middle = Math.floor((pages - 1) / 2);
  const visit = (k, state) => {
    const ok = pageAvail(state, k);
    r.faults += state.s.faults;
    if (!ok) r.notes.push(`page ${k + 1} never became available`);
    if (state.s.sequential) r.notes.push(`page ${k + 1}: ${state.s.sequential} loads nothing asked for`);
    return ok ? state.s.loaded : "-";
  };
  r.first = visit(0, first);
  closeAvail(first);
  for (const [key, k] of [["middle", middle], ["last", pages - 1]]) {
    const state = openAvail(bytes, chunk, password, trace);
    if (state.error) {
      r.notes.push(state.error);
    } else {
      r[key] = visit(k, state);
    }
    closeAvail(state);
  }
  return r;
}

// 'check()' - the verdict on one output against its input.
function check(inBytes, outBytes, password, trace) {
  const chunk = 1024;
  const reasons = [];
  const whole = renderWhole(inBytes, password);
  if (whole.error) reasons.push(`the input: ${whole.error}`);
  const manyChunks = outBytes.length > 8 * chunk;
  const state = openAvail(outBytes, chunk, password, trace);
  if (state.error) {
    reasons.push(state.error);
    closeAvail(state);
    return reasons;
  }
  if (state.linearized !== LINEARIZED) reasons.push("PDFium does not call it linearized");
  const pages = pdfium._FPDF_GetPageCount(state.doc);
  if (whole.pages && pages !== whole.pages) reasons.push(`${pages} pages, the input has ${whole.pages}`);
  const middle = Math.floor((pages - 1) / 2);
  const note = (what, s) => {
    if (s.faults) reasons.push(`${what}: ${s.faults} reads of bytes not loaded`);
  };
  if (!pageAvail(state, 0)) reasons.push("page 1 never becomes available");
  note("the document and page 1", state.s);
  if (pages > 1 && manyChunks && state.s.askedWhole()) reasons.push("page 1 needs the whole file");
  const faultsBefore = state.s.faults;
  const image = render(state.doc, 0);
  if (!image) reasons.push("page 1 cannot be loaded from the bytes PDFium asked for");
  if (state.s.faults > faultsBefore)
    reasons.push(`rendering page 1: ${state.s.faults - faultsBefore} reads of bytes not loaded`);
  if (image && whole.image) {
    const d = compareImages(whole.image, image);
    if (d) reasons.push(d);
  }
  closeAvail(state);
  if (pages > 1) {
    for (const k of new Set([middle, pages - 1])) {
      const s = openAvail(outBytes, chunk, password, trace);
      if (s.error) {
        reasons.push(s.error);
      } else {
        if (!pageAvail(s, k)) reasons.push(`page ${k + 1} never becomes available`);
        note(`page ${k + 1}`, s.s);
        if (manyChunks && s.s.askedWhole()) reasons.push(`page ${k + 1} needs the whole file`);
      }
      closeAvail(s);
    }
  }
  return reasons;
}

// The command line: options, and files each with the password in force.
const args = process.argv.slice(2);
let checkMode = false, trace = false, password = null;
const chunks = [];
const files = [];
for (let i = 0; i < args.length; ++i) {
  const a = args[i];
  if (a === "--check") checkMode = true;
  else if (a === "--trace") trace = true;
  else if (a === "--password" && i + 1 < args.length) password = args[++i] === "" ? null : args[i];
  else if (a.startsWith("--password=")) password = a.slice(11) === "" ? null : a.slice(11);
  else if (a === "--chunk" && i + 1 < args.length && /^[1-9][0-9]*$/.test(args[i + 1])) chunks.push(Number(args[++i]));
  else if (a.startsWith("--")) files.length = -1;
  else files.push({ file: a, password });
  if (files.length < 0) break;
}
if (files.length <= 0 || (checkMode && files.length % 2)) {
  console.error("usage: node avail.mjs [--chunk BYTES]... [--trace] [--password PW] FILE...\n" +
                "       node avail.mjs --check [--trace] [--password PW] INPUT OUTPUT [INPUT OUTPUT]...");
  process.exit(2);
}
if (!chunks.length) chunks.push(64 * 1024, 1024);

let failed = 0;
if (checkMode) {
  for (let i = 0; i < files.length; i += 2) {
    const { file: input } = files[i];
    const { file: output, password: pw } = files[i + 1];
    if (trace) console.error(output);
    let reasons;
    try {
      reasons = check(fs.readFileSync(input), fs.readFileSync(output), pw, trace);
    } catch (e) {
      reasons = [(e && e.message) || String(e)];
    }
    if (reasons.length) ++failed;
    console.log(`${reasons.length ? "FAIL" : "ok"}\t${output}${reasons.length ? "\t" + reasons.join("; ") : ""}`);
  }
} else {
  console.log(`# PDFium (@embedpdf/pdfium ${version}), bytes loaded\n` +
              "# file\tsize\tpages\tchunk\tlinearized\tdocument\tfirst\tmiddle\tlast\tfaults\tnotes");
  for (const { file, password: pw } of files) {
    let bytes;
    try {
      bytes = fs.readFileSync(file);
    } catch (e) {
      console.log(`${file}\t-\t-\t-\t-\t-\t-\t-\t-\t-\tFAIL: ${e.message}`);
      ++failed;
      continue;
    }
    for (const chunk of chunks) {
      if (trace) console.error(`${file} (${chunk}-byte chunks)`);
      const r = measure(bytes, chunk, pw, trace);
      if (r.document === "-") ++failed;
      const notes = r.notes.length ? r.notes.join("; ") : "-";
      console.log([file, bytes.length, r.pages ?? "-", chunk, r.linearized, r.document, r.first, r.middle, r.last,
                   r.faults, notes].join("\t"));
    }
  }
}
process.exit(failed ? 1 : 0);
