// The macwp page in a real browser: headless Chromium (the system's, found
// on PATH or through MACWP_CHROMIUM), driven by playwright-core.
//
//   node web_test.mjs PAGE_DIR EXPECTED_DIR
//
// EXPECTED_DIR holds documents (NAME) and what the native command writes
// for each (NAME.FORMAT).  Checks: every format of every document through
// window.macwp.convert is byte for byte the command's output; the page
// converts files chosen in its picker, with a message for a damaged file
// and for a file that is no document, downloads equal to the command's,
// a preview that shows the text, and a zip of all outputs; and the page
// makes no network request.
import { chromium } from "playwright-core";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [pageDir, expectedDir] = process.argv.slice(2);
const failures = [];
let checks = 0;
function check(ok, what) {
  checks++;
  if (!ok) failures.push(what);
}

function findChromium() {
  if (process.env.MACWP_CHROMIUM) return process.env.MACWP_CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error("no chromium on PATH (set MACWP_CHROMIUM)");
}

const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const context = await browser.newContext({ acceptDownloads: true });
const page = await context.newPage();
const requests = [];
page.on("request", (r) => requests.push(r.url()));
const pageErrors = [];
page.on("pageerror", (e) => pageErrors.push(String(e)));
await page.goto(pathToFileURL(path.join(pageDir, "index.html")).href);
await page.evaluate(() => window.macwp.ready);
const formats = await page.evaluate(() => window.macwp.formats());
check(formats.some((f) => f.name === "html") && formats.some((f) => f.name === "text"), "the page offers text and html");
check(formats.every((f) => f.extension.startsWith(".") && f.mediaType.includes("/")), "every format has its extension and media type from the table");

// 1. Every format of every document, byte for byte.
const documents = fs.readdirSync(expectedDir).filter((n) => !n.includes(".") || n.endsWith(".wp"));
for (const name of documents) {
  const bytes = fs.readFileSync(path.join(expectedDir, name));
  for (const { name: format } of formats) {
    const expectedFile = path.join(expectedDir, `${name}.${format}`);
    if (!fs.existsSync(expectedFile)) continue;
    const got = await page.evaluate(async ([b64, format, name]) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const out = await window.macwp.convert(bytes, format, name);
      let s = "";
      for (let i = 0; i < out.length; i += 0x8000) s += String.fromCharCode(...out.subarray(i, i + 0x8000));
      return btoa(s);
    }, [bytes.toString("base64"), format, name]);
    const expected = fs.readFileSync(expectedFile);
    check(Buffer.from(got, "base64").equals(expected), `${name} as ${format} equals the command's output`);
  }
}

// identify and info give the objects of the command's --json forms.
for (const name of documents) {
  for (const what of ["identify", "info"]) {
    const expectedFile = path.join(expectedDir, `${name}.${what}.json`);
    if (!fs.existsSync(expectedFile)) continue;
    const got = await page.evaluate(async ([b64, what, file]) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      return await window.macwp[what](bytes, file);
    }, [fs.readFileSync(path.join(expectedDir, name)).toString("base64"), what, path.join(expectedDir, name)]);
    const expected = JSON.parse(fs.readFileSync(expectedFile, "utf8"));
    check(JSON.stringify(got) === JSON.stringify(expected), `${name}: ${what} equals the command's --json`);
  }
}

// 2. The page as a person uses it: the picker, messages, downloads,
// preview, zip.
const letter = path.join(expectedDir, "letter.wp");
const damaged = path.join(expectedDir, "damaged.wp");
const picture = path.join(expectedDir, "picture.png");
await page.selectOption("#format", "text");
await page.setInputFiles("#files", [letter, damaged, picture]);
await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("Converted"));
const items = await page.$$eval("#results li", (lis) => lis.map((li) => li.textContent));
check(items.length === 3, "three results for three files");
check(/letter\.wp\s+converted/.test(items[0] || ""), "the letter converts: " + items[0]);
check(/damaged\.wp\s+damaged/.test(items[1] || ""), "the damaged file says so: " + items[1]);
check(/picture\.png\s+not a Mac WordPerfect 1\.0 document/.test(items[2] || ""),
      "the picture is said to be no document: " + items[2]);
const [download] = await Promise.all([page.waitForEvent("download"), page.click("#results li:first-child a")]);
const saved = await download.path();
check(fs.readFileSync(saved).equals(fs.readFileSync(`${letter}.text`)), "the letter's download is the command's text");
const preview = await page.$eval("#results li:first-child iframe", (f) => f.getAttribute("srcdoc"));
check(preview.includes("Acme Typewriter"), "the preview shows the letter's text");
check(await page.$eval("#results li:first-child iframe", (f) => f.getAttribute("sandbox") === ""), "the preview is sandboxed");
const [zipDownload] = await Promise.all([page.waitForEvent("download"), page.click("#zip")]);
const zipPath = path.join(path.dirname(saved), "all.zip");
fs.copyFileSync(await zipDownload.path(), zipPath);
const listing = execFileSync("unzip", ["-l", zipPath]).toString();
check(listing.includes("letter.txt") && listing.includes("damaged.txt") && !listing.includes("picture.txt"),
      "the zip holds every output, and nothing for the picture");
execFileSync("unzip", ["-t", zipPath]);
const unzipped = execFileSync("unzip", ["-p", zipPath, "letter.txt"]);
check(unzipped.equals(fs.readFileSync(`${letter}.text`)), "the zip's letter is the command's text");
// Dropped files convert as chosen ones do.
await page.evaluate(async ([b64, name]) => {
  const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const transfer = new DataTransfer();
  transfer.items.add(new File([bytes], name));
  const drop = document.getElementById("drop");
  drop.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
  drop.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
}, [fs.readFileSync(letter).toString("base64"), "dropped.wp"]);
await page.waitForFunction(() => document.getElementById("status").textContent === "Converted 1 of 1 file.");
const dropped = await page.$$eval("#results li", (lis) => lis.map((li) => li.textContent));
check(dropped.length === 1 && /dropped\.wp\s+converted/.test(dropped[0]), "a dropped file converts: " + dropped[0]);

// Keyboard: Tab reaches the picker, the format and the zip button.
const reached = new Set();
for (let i = 0; i < 40; i++) {
  await page.keyboard.press("Tab");
  reached.add(await page.evaluate(() => document.activeElement && document.activeElement.id));
}
check(["files", "format", "zip"].every((id) => reached.has(id)), "Tab reaches the picker, the format and the zip button");

// 3. Nothing left the page.
const outside = requests.filter((u) => !u.startsWith("file:") && !u.startsWith("data:") && !u.startsWith("blob:"));
check(outside.length === 0, "no network request: " + outside.join(", "));
check(pageErrors.length === 0, "no error in the page: " + pageErrors.join("; "));

// A figure: a large document converted in the page.
// A figure: a large document converted in the page (MACWP_WEB_BENCH names
// it), the best of three runs of each format.
const large = process.env.MACWP_WEB_BENCH;
if (large && fs.existsSync(large)) {
  for (const format of ["text", "html"]) {
    const ms = await page.evaluate(async ([b64, format]) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      let best = Infinity;
      for (let i = 0; i < 3; i++) {
        const t = performance.now();
        await window.macwp.convert(bytes, format, "large.wp");
        best = Math.min(best, performance.now() - t);
      }
      return best;
    }, [fs.readFileSync(large).toString("base64"), format]);
    console.log(`page: ${format} of ${fs.statSync(large).size} bytes in ${ms.toFixed(0)} ms`);
  }
}

await browser.close();
for (const f of failures) console.log("FAILED: " + f);
console.log(`web: ${checks - failures.length} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
