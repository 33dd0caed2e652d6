// The page in a real browser: Debian's chromium, driven by playwright-core,
// against the built page served from 127.0.0.1 and opened from file://. Every
// disk's console, exit status and files are compared with what the
// command-line programs give for the same disk.
//
//   node --test web/test/   (after building build/ and build-web/)
//
// D88CUT_BUILD and D88CUT_WEB name the two build folders, CHROMIUM the browser.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { inflateSync } from "node:zlib";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";

import { chromium } from "playwright-core";

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const build = process.env.D88CUT_BUILD || path.join(top, "build");
const web = process.env.D88CUT_WEB || path.join(top, "build-web/web");
const scratch = mkdtempSync(path.join(tmpdir(), "d88-page-"));
const axeSource = createRequire(import.meta.url).resolve("axe-core/axe.min.js");
const sample = path.join(top, "examples/sample.d88");
const fixture = (name) => path.join(scratch, name);

let browser;
let server;
let origin;

function serve() {
    const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
    return new Promise((resolve) => {
        server = http.createServer((request, response) => {
            const name = path.join(web, path.normalize(new URL(request.url, "http://x").pathname));
            try {
                const body = readFileSync(name.endsWith(path.sep) ? path.join(name, "index.html") : name);
                response.writeHead(200, { "Content-Type": types[path.extname(name)] || "text/plain" });
                response.end(body);
            } catch {
                response.writeHead(404);
                response.end();
            }
        });
        server.listen(0, "127.0.0.1", () => resolve(`http://127.0.0.1:${server.address().port}`));
    });
}

function run(program, args, cwd) {
    const result = spawnSync(path.join(build, program), args, { cwd });
    const lines = (bytes) => (bytes.length === 0 ? [] : bytes.toString("latin1").replace(/\n$/, "").split("\n"));
    return { exitCode: result.status, out: lines(result.stdout), err: lines(result.stderr), stdout: result.stdout };
}

function filesIn(dir) {
    const files = {};
    for (const name of readdirSync(dir).sort()) files[name] = readFileSync(path.join(dir, name));
    return files;
}

// What the command-line program prints and writes for a disk.
function nativeCut(disk) {
    const dir = mkdtempSync(path.join(scratch, "native-"));
    return { ...run("d88cut", [disk], dir), files: filesIn(dir), dir };
}

// A page with the disk chosen and drawn. Every page records what it logs,
// and closing it checks that it logged nothing at all.
async function openWith(disk, options = {}) {
    const context = await browser.newContext({
        colorScheme: options.colorScheme || "light",
        viewport: options.viewport || { width: 1280, height: 4000 }, // every row of a disk in view
        bypassCSP: options.bypassCSP || false,
    });
    const page = await context.newPage();
    const requests = [];
    const logged = [];
    page.on("request", (request) => requests.push(request.url()));
    page.on("console", (message) => logged.push(`${message.type()}: ${message.text()}`));
    page.on("pageerror", (error) => logged.push(`error: ${error.message}`));
    page.done = async () => {
        await context.close();
        assert.deepEqual(logged, [], "the page logged");
    };
    await page.goto(options.url || `${origin}/index.html`);
    await page.waitForFunction(() => document.body.dataset.state === "ready");
    if (disk) await choose(page, disk);
    return { page, requests };
}

async function choose(page, disk) {
    const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
    await page.setInputFiles("#file", disk);
    await page.waitForFunction((before) => Number(document.body.dataset.runs || 0) > before &&
                               document.body.dataset.state === "done", runs, { timeout: 60000 });
}

async function pageConsole(page, selector = "#console") {
    const lines = await page.$$eval(`${selector} span[data-stream]`, (spans) =>
        spans.map((span) => [span.dataset.stream, span.textContent]));
    return {
        out: lines.filter(([stream]) => stream === "out").map(([, text]) => text),
        err: lines.filter(([stream]) => stream === "err").map(([, text]) => text),
    };
}

async function save(page, link) {
    const [download] = await Promise.all([page.waitForEvent("download"), link.click()]);
    return [download.suggestedFilename(), readFileSync(await download.path())];
}

async function pageFiles(page) {
    const files = {};
    for (const link of await page.$$("#files a")) {
        const [name, bytes] = await save(page, link);
        files[name] = bytes;
    }
    return Object.fromEntries(Object.entries(files).sort(([a], [b]) => (a < b ? -1 : 1)));
}

// The hex column of the page's hex view, as bytes.
function hexBytes(text) {
    return Buffer.from(text.split("\n").map((line) => line.slice(6, 53).replace(/ /g, "")).join(""), "hex");
}

// The colour of the one pixel of a 1x1 PNG screenshot, as "#rrggbb".
function pixel(png) {
    let at = 8;
    let type = 0;
    const data = [];
    while (at < png.length) {
        const length = png.readUInt32BE(at);
        const name = png.toString("latin1", at + 4, at + 8);
        if (name === "IHDR") type = png[at + 8 + 9];
        if (name === "IDAT") data.push(png.subarray(at + 8, at + 8 + length));
        at += 12 + length;
    }
    // A filter byte, then the pixel: with no pixel before it, every filter
    // leaves its bytes as they are.
    const row = inflateSync(Buffer.concat(data));
    assert.ok(type === 2 || type === 6, `colour type ${type}`);
    return "#" + Array.from(row.subarray(1, 4), (b) => b.toString(16).padStart(2, "0")).join("");
}

// The sample's PROG with text written at an offset, and its MUS01, in a
// folder of their own, and what d88put makes of them: the disk at out.
function editedBlocks(folder, text, at) {
    const cut = nativeCut(sample);
    const edited = path.join(scratch, folder);
    mkdirSync(edited);
    const prog = Buffer.from(cut.files.PROG);
    prog.write(text, at, "latin1");
    writeFileSync(path.join(edited, "PROG"), prog);
    writeFileSync(path.join(edited, "MUS01"), cut.files.MUS01);
    const out = path.join(scratch, `${folder}.d88`);
    const native = run("d88put", ["-C", edited, "-o", out, sample]);
    assert.equal(native.exitCode, 0);
    return { cut, edited, prog, out, native };
}

function listing(disk) {
    return JSON.parse(run("d88ls", ["--json", disk]).stdout.toString());
}

// Chromium makes a file's name from the path it is given by the locale's
// charset: under a C locale a name in Japanese is no file at all, and the
// chooser is given nothing. The browser is given a UTF-8 one when the
// caller's is not.
function utf8Locale(env) {
    if (/utf-?8/i.test(env.LC_ALL || env.LC_CTYPE || env.LANG || "")) return env;
    const { LC_ALL, ...rest } = env;
    return { ...rest, LC_CTYPE: "C.UTF-8" };
}

before(async () => {
    const made = spawnSync(path.join(build, "tests/write_listing_fixtures"), [scratch, "--web"]);
    assert.equal(made.status, 0, String(made.stderr));
    writeFileSync(fixture("empty.d88"), "");
    writeFileSync(fixture("notes.txt"), "This is a text file, not a disk image.\n".repeat(40));
    origin = await serve();
    browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        args: ["--no-sandbox"],
        env: utf8Locale(process.env),
    });
});

after(async () => {
    await browser?.close();
    server?.close();
    rmSync(scratch, { recursive: true, force: true });
});

const inFull = (name) => `${name}: cut in full`;
const allInFull = ["PROG", "MUS00", "MUS01", "MUS02", "MUS03"].map(inFull);
const notCut = (name, id, track) => `${name}: not cut: sector ${id} of track ${track} is missing`;
const noBlocks = [notCut("PROG", "4,0,3,3", 8), notCut("MUS00", "28,1,1,3", 57), notCut("MUS01", "28,1,2,3", 57),
                  notCut("MUS02", "28,1,3,3", 57), notCut("MUS03", "28,1,5,3", 57)];

// outlined: the cells of each block outlined; missing: the placeholders, as
// [track, sector number, block]; message: the words for a file with no map.
const disks = [
    { name: "the sample disk", file: sample, verdict: allInFull, outlined: [12, 1, 1, 2, 2], missing: [] },
    {
        name: "a missing sector inside PROG, a bad one and a deleted one",
        file: fixture("suspect.d88"),
        err: [
            "d88cut: warning: PROG: sector 4,1,2,3 of track 9 has status 0xB0 (data CRC error)",
            "d88cut: warning: PROG: only 11264 of 12288 bytes could be read",
            "d88cut: warning: MUS01: sector 28,1,2,3 of track 57 is marked deleted",
        ],
        verdict: ["PROG: 11264 of 12288 bytes read, the rest is zeros; 1 suspect sector", inFull("MUS00"),
                  "MUS01: cut in full; 1 suspect sector", inFull("MUS02"), inFull("MUS03")],
        outlined: [11, 1, 1, 2, 2],
        missing: [[10, 4, "PROG"]],
    },
    {
        name: "the first sector of MUS02 missing",
        file: fixture("nomus02.d88"),
        verdict: [inFull("PROG"), inFull("MUS00"), inFull("MUS01"), notCut("MUS02", "28,1,3,3", 57), inFull("MUS03")],
        outlined: [12, 1, 1, 0, 2],
        missing: [[57, 3, "MUS02"]],
    },
    {
        name: "a sector_count of 65535 before PROG",
        file: fixture("count.d88"),
        verdict: allInFull,
        outlined: [12, 1, 1, 2, 2],
        missing: [],
    },
    {
        name: "a track offset past the image",
        file: fixture("offset.d88"),
        verdict: ["PROG: 3072 of 12288 bytes read, the rest is zeros", ...allInFull.slice(1)],
        outlined: [3, 1, 1, 2, 2],
        missing: [[9, 1, "PROG"]],
    },
    {
        name: "a text file",
        file: fixture("notes.txt"),
        verdict: noBlocks,
        message: /^Image 0 does not look like a D88 disk image: .*unknown media type 0x[0-9A-F]{2}/,
    },
    { name: "an empty file", file: fixture("empty.d88"), verdict: noBlocks, message: /^This file holds no D88 disk image/ },
];

for (const disk of disks) {
    test(`${disk.name}: what d88cut says, the verdict and the map`, async () => {
        const native = nativeCut(disk.file);
        if (disk.err) assert.deepEqual(native.err, disk.err);
        if (disk.message) {
            // A file that is no disk is said so, in one line, and nothing
            // else acts on it: no badges, no put-back, no conversion, no map;
            // d88conv's reading is offered.
            const { page } = await openWith(null);
            const name = path.basename(disk.file);
            await page.setInputFiles("#file", disk.file);
            await page.waitForFunction((start) => document.getElementById("status").textContent.startsWith(start),
                                       `${name} is no D88 disk image. `);
            const said = await page.textContent("#status");
            assert.match(said.slice(`${name} is no D88 disk image. `.length), disk.message);
            assert.equal(await page.isVisible("#result"), false);
            assert.equal(await page.locator(".badge:visible, #put:visible, #convert:visible, #map .cell").count(), 0);
            assert.ok(await page.isVisible("#read-other"));
            await page.done();
            return;
        }
        const { page, requests } = await openWith(disk.file);
        assert.deepEqual(await pageConsole(page), { out: native.out, err: native.err });
        assert.equal(Number(await page.evaluate(() => document.body.dataset.exitCode)), native.exitCode);
        assert.deepEqual(await pageFiles(page), native.files);
        for (const url of requests) assert.ok(url.startsWith(`${origin}/`) || url.startsWith("blob:"), `asked for ${url}`);

        const verdict = await page.$$eval("#verdict li[data-block]", (items) => items.map((li) => li.textContent));
        assert.deepEqual(verdict, disk.verdict);
        const badges = await page.$$eval("#files li", (items) => items.map((li) => li.querySelector(".badge").textContent));
        assert.deepEqual(badges, disk.verdict.map((line) => line.replace(/^\w+: /, "")));
        assert.doesNotMatch(await page.textContent("main"), /status 0\b/);

        const message = await page.$eval("#disk-message", (p) => (p.hidden ? null : p.textContent));
        assert.equal(message, null);
        const outlined = await page.$$eval("#map .cell[data-block]:not([data-missing])", (cells) => cells.map((c) => c.dataset.block));
        const count = (name) => outlined.filter((block) => block === name).length;
        assert.deepEqual(["PROG", "MUS00", "MUS01", "MUS02", "MUS03"].map(count), disk.outlined);
        const missing = await page.$$eval("#map .cell[data-missing]", (cells) => cells.map((c) =>
            [Number(c.closest("[role=row]").getAttribute("aria-label").match(/\d+/)[0]), Number(c.textContent), c.dataset.block]));
        assert.deepEqual(missing, disk.missing);
        // The legend names what the map shows, and nothing else.
        const legend = await page.$$eval("#legend li", (items) => items.map((li) => li.textContent.trim()));
        assert.equal(legend.some((line) => /not found/.test(line)), disk.missing.length > 0);
        assert.equal(legend.some((line) => /controller error/.test(line)), (await page.locator('#map .cell[data-state="bad"]').count()) > 0);
        assert.equal(legend.some((line) => / read into MUS02$/.test(line)), disk.outlined[3] > 0);
        await page.done();
    });
}

test("the map of a damaged disk: states, outlines only on what was read, rows and names", async () => {
    const { page } = await openWith(fixture("suspect.d88"));
    const cell = (track, index) => page.locator(`#map [aria-label^="track ${track},"] .cell[data-index="${index}"]`);
    assert.equal(await cell(9, 1).getAttribute("data-state"), "bad");
    assert.equal(await cell(9, 1).getAttribute("data-block"), "PROG");
    assert.equal(await cell(9, 1).getAttribute("aria-label"), "sector 2, bad: controller error, read into PROG");
    assert.equal(await cell(57, 1).getAttribute("data-state"), "deleted");
    assert.equal(await cell(57, 1).getAttribute("data-block"), "MUS01");
    assert.equal(await cell(8, 0).getAttribute("data-block"), null);
    assert.equal(await page.getAttribute('#map [role=row][aria-rowindex="10"]', "aria-label"), "track 9, cylinder 4, head 1");
    assert.deepEqual(await page.$$eval('#map [aria-label^="track 10,"] .cell', (cells) => cells.map((c) => c.textContent)),
                     ["1", "2", "3", "4", "5"]);
    await page.done();
});

// The tag of the cell below a focused one reaches up into the gap where the
// focused cell's ring runs.
test("a focused cell's ring is drawn over its neighbours' marks", async () => {
    const { page } = await openWith(fixture("suspect.d88"));
    const cell = page.locator('#map [aria-label^="track 9,"] .cell[data-index="1"]');
    await cell.focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowLeft"); // focus from the keyboard: the solid ring
    const box = await cell.boundingBox();
    const below = await page.locator('#map [aria-label^="track 10,"] .cell[data-index="1"]').boundingBox();
    const ring = { x: Math.round(box.x + box.width - 4), y: Math.round(box.y + box.height + 5.5) };
    assert.ok(ring.y > below.y - 8 && ring.x > below.x + below.width - 7, "the point is on the tag below");
    const focus = await page.evaluate(() => getComputedStyle(document.activeElement).outlineColor);
    const hex = "#" + focus.match(/\d+/g).slice(0, 3).map((v) => Number(v).toString(16).padStart(2, "0")).join("");
    assert.equal(pixel(await page.screenshot({ clip: { ...ring, width: 1, height: 1 } })), hex);
    await page.done();
});

test("the inspector: a sector's header in words and its bytes, by click and by keyboard", async () => {
    const disk = fixture("suspect.d88");
    const { page } = await openWith(disk);
    const bytes = readFileSync(disk);
    const sector = listing(disk).images[0].tracks.find((t) => t.track === 9).sectors[1];
    const cell = page.locator('#map [aria-label^="track 9,"] .cell[data-index="1"]');
    await cell.click();
    await page.waitForSelector("#inspector .hex");
    const body = await page.textContent("#inspector-body");
    assert.match(body, /status 0xB0: data CRC error/);
    assert.match(body, /Read into PROG \(1024 bytes\)/);
    const shown = hexBytes(await page.textContent("#inspector .hex"));
    assert.deepEqual(shown, bytes.subarray(sector.data_offset, sector.data_offset + sector.data_size));
    // The one tab stop follows the click.
    assert.equal(await page.locator('#map [tabindex="0"]').count(), 1);
    assert.equal(await cell.getAttribute("tabindex"), "0");

    // Keyboard alone: an arrow key, then Enter, shows the next sector.
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => /status 0x00: ok/.test(document.getElementById("inspector-body").textContent));
    assert.match(await page.textContent("#inspector-heading"), /^Sector 4,1,3,3 of track 9, cylinder 4, head 1$/);

    // Two quick clicks: the second sector's bytes, never the first's.
    const last = listing(disk).images[0].tracks.find((t) => t.track === 57).sectors[4];
    await page.$$eval('#map [aria-label^="track 57,"] .cell', (cells) => {
        cells[0].click();
        cells[4].click();
    });
    await page.waitForFunction(() => /^Sector 28,1,5,3 of track 57/.test(document.getElementById("inspector-heading").textContent) &&
                               document.querySelector("#inspector .hex"));
    await page.waitForTimeout(200);
    assert.deepEqual(hexBytes(await page.textContent("#inspector .hex")),
                     bytes.subarray(last.data_offset, last.data_offset + last.data_size));

    // Each cut file has the same view, with the file's own bytes, sector by
    // sector; the focus goes to it.
    await page.click('#files li[data-block="PROG"] button');
    assert.equal(await page.evaluate(() => document.activeElement.id), "inspector-heading");
    const views = await page.$$eval("#inspector .hex", (pres) => pres.map((pre) => pre.textContent));
    assert.deepEqual(Buffer.concat(views.map(hexBytes)), nativeCut(disk).files.PROG);
    const captions = await page.$$eval("#inspector figcaption", (all) => all.map((c) => c.textContent));
    assert.equal(captions[0], "PROG bytes 0x0000-0x03FF: sector 4,0,3,3 of track 8");
    assert.equal(captions.at(-1), "PROG bytes 0x2C00-0x2FFF: no sector gave them (zeros)");
    await page.done();
});

test("choices: a newer one wins, the same file runs again, a cancel stops, dumps that are no disks change nothing", async () => {
    const { page } = await openWith(null);
    await page.setInputFiles("#file", fixture("many.d88"));
    await choose(page, sample);
    assert.equal(await page.evaluate(() => document.body.dataset.runs), "1");
    assert.deepEqual(await page.$$eval("#verdict li[data-block]", (items) => items.map((li) => li.textContent)), allInFull);
    assert.equal(await page.locator("#image-choice").isHidden(), true);

    assert.equal(await page.inputValue("#file"), "", "a browser sends no change for the same file twice");
    await choose(page, sample);
    assert.equal(await page.evaluate(() => document.body.dataset.runs), "2");

    await page.setInputFiles("#file", fixture("many.d88"));
    await page.click("#cancel");
    await page.waitForFunction(() => document.body.dataset.state === "cancelled");
    assert.equal(await page.textContent("#status"), "Stopped reading many.d88. The disk shown, sample.d88, stays.");
    // Everything on the disk shown still works: the worker has it again.
    assert.equal(await page.textContent("#verdict-heading"), "Verdict: sample.d88");
    await page.locator('#map [aria-label^="track 8,"] .cell').first().click();
    await page.waitForSelector("#inspector .hex");
    assert.match(await page.textContent("#inspector-body"), /status 0x00: ok/);
    await page.click("#copy-report");
    await page.waitForFunction(() => (document.body.dataset.report || "").startsWith("d88cut sample.d88\n"));
    await page.evaluate(() => { document.body.dataset.putExitCode = ""; });
    const prog = nativeCut(sample).files.PROG;
    await page.setInputFiles("#put-files", { name: "PROG", mimeType: "application/octet-stream", buffer: prog });
    await page.waitForFunction(() => document.body.dataset.putExitCode === "0");
    // Escape stops a read too, and then closes the inspector.
    await page.setInputFiles("#file", fixture("many.d88"));
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.body.dataset.state === "cancelled");
    await page.keyboard.press("Escape");
    assert.equal(await page.locator("#inspector .hex").count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.closest("#map") !== null), true);
    await choose(page, fixture("suspect.d88"));
    assert.match(await page.textContent("#verdict"), /11264 of 12288/);

    const before = await page.evaluate(() => document.body.dataset.runs);
    await page.evaluate(() => {
        const files = new DataTransfer();
        files.items.add(new File(["a"], "a.d88"));
        files.items.add(new File(["b"], "b.d88"));
        document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: files, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => /^a\.d88 is no D88 disk image/.test(document.getElementById("status").textContent));
    assert.equal(await page.evaluate(() => document.body.dataset.runs), before);
    assert.match(await page.textContent("#verdict"), /11264 of 12288/);
    await page.done();
});

// What a screen reader hears: the verdict when a read ends, the inspector's
// heading when it changes, and a hex view with a role and a name.
test("heard as well as seen", async () => {
    const { page } = await openWith(fixture("suspect.d88"));
    const spoken = await page.textContent("#status");
    assert.match(spoken, /^suspect\.d88: read in \d+ ms\. PROG: 11264 of 12288 bytes read, the rest is zeros; 1 suspect sector; MUS00: cut in full;/);
    assert.equal(await page.getAttribute("#status", "role"), "status");
    assert.equal(await page.getAttribute("#inspector-heading", "aria-live"), "polite");
    await page.locator('#map [aria-label^="track 9,"] .cell[data-index="1"]').click();
    await page.waitForSelector("#inspector .hex");
    assert.equal(await page.getAttribute("#inspector .hex", "role"), "region");
    assert.equal(await page.getAttribute("#inspector .hex", "aria-label"), "The 1024 bytes of its data in the file");
    assert.match(await page.textContent("#inspector-body"), /Read into PROG \(1024 bytes\): PROG bytes 0x1000-0x13FF\./);
    await page.done();
});

// 16 bytes and their text on a line at 1280 px, 8 at a phone's width, and
// never a line wider than its box; Shift_JIS text as the browser decodes it.
test("every byte readable: the hex view fits its box", async () => {
    for (const [width, perLine] of [[1280, 16], [1920, 16], [390, 8]]) {
        const { page } = await openWith(sample, { viewport: { width, height: 4000 } });
        await page.locator('#map [aria-label^="track 8,"] .cell').first().click();
        await page.waitForSelector("#inspector .hex");
        const fit = await page.$eval("#inspector .hex", (pre) => {
            const box = document.getElementById("inspector");
            return { pre: pre.scrollWidth <= pre.clientWidth, box: box.scrollWidth <= box.clientWidth,
                     line: pre.textContent.split("\n")[0] };
        });
        assert.ok(fit.pre && fit.box, `a line wider than its box at ${width} px`);
        assert.equal(fit.line.slice(6, 6 + perLine * 3 - 1).split(" ").length, perLine, `${width} px`);
        await page.done();
    }
    // A one-sector disk whose data starts with Shift_JIS text.
    const disk = Buffer.alloc(0x2B0 + 16 + 256);
    disk.writeUInt32LE(disk.length, 0x1C);
    disk.writeUInt32LE(0x2B0, 0x20);
    Buffer.from([0, 0, 1, 1, 1, 0]).copy(disk, 0x2B0);
    disk.writeUInt16LE(256, 0x2B0 + 14);
    Buffer.from([0x82, 0xA0, 0x41, 0xB1, 0x00, 0x93, 0xFA, 0x96, 0x7B]).copy(disk, 0x2B0 + 16);
    Buffer.from([0x93, 0xFA]).copy(disk, 0x2B0 + 16 + 15); // across the first line's end
    writeFileSync(fixture("sjis.d88"), disk);
    const { page } = await openWith(fixture("sjis.d88"));
    await page.locator("#map .cell").first().click();
    await page.waitForSelector("#inspector .hex");
    const line = (await page.textContent("#inspector .hex")).split("\n")[0];
    assert.equal(line.slice(6 + 47 + 2), "\u3042A\uFF71\u00B7\u65E5\u672C" + "\u00B7".repeat(6) + "\u65E5");
    // The pair that starts on the line's last byte is shown once, there.
    const second = (await page.textContent("#inspector .hex")).split("\n")[1];
    assert.equal(second.slice(6 + 47 + 2, 6 + 47 + 2 + 2), " \u00B7");
    // The window narrowed with the sector open: 8 bytes a line, no line wider than its box.
    await page.setViewportSize({ width: 800, height: 4000 });
    await page.waitForFunction(() => document.querySelector("#inspector .hex").textContent.split("\n")[0].length < 50);
    const narrowed = await page.$eval("#inspector .hex", (pre) => ({ fits: pre.scrollWidth <= pre.clientWidth,
                                                                      line: pre.textContent.split("\n")[0] }));
    assert.ok(narrowed.fits, "a line wider than its box after the window narrowed");
    assert.equal(narrowed.line.slice(6, 6 + 23).split(" ").length, 8);
    await page.done();
});

// Blocks saved again by a browser, or renamed by hand, are the blocks they
// name; anything else that is no disk leaves the disk shown alone.
test("blocks by their name, and a drop that is no disk", async () => {
    const { cut, prog, out } = editedBlocks("renamed", "RENAMED", 200);
    const { page } = await openWith(sample);
    const drop = (files) => page.evaluate((list) => {
        document.body.dataset.putExitCode = "";
        const transfer = new DataTransfer();
        for (const [name, bytes] of list) transfer.items.add(new File([Uint8Array.from(bytes)], name));
        document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files);
    await drop([["PROG (1)", Array.from(prog)], ["mus01.bin", Array.from(cut.files.MUS01)]]);
    await page.waitForFunction(() => document.body.dataset.putExitCode === "0");
    const [, bytes] = await save(page, page.locator("#put-result a"));
    assert.ok(bytes.equals(readFileSync(out)), "the renamed blocks gave another disk");

    const runs = await page.evaluate(() => document.body.dataset.runs);
    await drop([["notes.txt", Array.from(readFileSync(fixture("notes.txt")))]]);
    await page.waitForFunction(() => /^notes\.txt is no D88 disk image/.test(document.getElementById("status").textContent));
    assert.equal(await page.evaluate(() => document.body.dataset.runs), runs);
    assert.equal(await page.textContent("#verdict-heading"), "Verdict: sample.d88");
    assert.deepEqual(await page.$$eval("#verdict li[data-block]", (items) => items.map((li) => li.textContent)), allInFull);
    await page.locator('#map [aria-label^="track 8,"] .cell').first().click();
    await page.waitForSelector("#inspector .hex");

    // A name with an extension of D88 files, in any case, is a disk's, though
    // it names a block.
    await drop([["PROG.D8U", Array.from(readFileSync(sample))]]);
    await page.waitForFunction(() => document.getElementById("verdict-heading").textContent === "Verdict: PROG.D8U");
    await page.done();
});

test("a file of 64 images: one image at a time, with a picker", async () => {
    const { page } = await openWith(fixture("many.d88"), { viewport: { width: 1280, height: 800 } });
    // Ctrl+End goes to the last sector, and it is in view however the rows filled.
    await page.locator("#map .cell").first().focus();
    await page.keyboard.press("Control+End");
    await page.waitForTimeout(300);
    const inView = await page.evaluate(() => {
        const box = document.activeElement.getBoundingClientRect();
        return document.activeElement.matches(".cell") && box.top >= 0 && box.bottom <= innerHeight;
    });
    assert.ok(inView, "the last sector is below the view");
    assert.equal(await page.locator("#image option").count(), 64);
    await page.selectOption("#image", "63");
    await page.waitForFunction(() => document.getElementById("map").getAttribute("aria-label") === "Sectors of image 63, a row for each track");
    assert.equal(await page.getAttribute("#map", "aria-rowcount"), "164");
    assert.equal(await page.locator("#map .cell[data-block]").count(), 0);
    await page.done();
});

test("put back: the new disk is what d88put writes from the same blocks", async () => {
    const { cut, edited, prog, out, native } = editedBlocks("edited", "EDITED IN THE PAGE", 100);

    const { page } = await openWith(sample);
    await page.setInputFiles("#put-files", [path.join(edited, "PROG"), path.join(edited, "MUS01")]);
    await page.waitForFunction(() => document.body.dataset.putExitCode !== undefined && document.body.dataset.state === "done");
    assert.deepEqual(await pageConsole(page, "#put-console"), { out: native.out, err: native.err });
    const [name, bytes] = await save(page, page.locator("#put-result a"));
    assert.equal(name, "sample-edited.d88");
    assert.ok(bytes.equals(readFileSync(out)), "the page's disk differs from d88put's");

    // Dropped on the page, the blocks are put back too, and the disk stays the one chosen.
    await page.evaluate(([progBytes, musBytes]) => {
        document.body.dataset.putExitCode = "";
        const files = new DataTransfer();
        files.items.add(new File([Uint8Array.from(progBytes)], "PROG"));
        files.items.add(new File([Uint8Array.from(musBytes)], "MUS01"));
        document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: files, bubbles: true, cancelable: true }));
    }, [Array.from(prog), Array.from(cut.files.MUS01)]);
    await page.waitForFunction(() => document.body.dataset.putExitCode === "0");
    const [, dropped] = await save(page, page.locator("#put-result a"));
    assert.ok(dropped.equals(readFileSync(out)), "the dropped blocks gave another disk");
    assert.deepEqual(await page.$$eval("#verdict li[data-block]", (items) => items.map((li) => li.textContent)), allInFull);
    await page.done();
});

// A track stored in the order 1,4,2,5,3: each cell is its sector, by number.
test("sectors by their number on an interleaved track", async () => {
    const disk = Buffer.alloc(0x2B0 + 5 * (16 + 256));
    disk.writeUInt32LE(disk.length, 0x1C);
    disk.writeUInt32LE(0x2B0, 0x20);
    [1, 4, 2, 5, 3].forEach((r, i) => {
        const at = 0x2B0 + i * (16 + 256);
        Buffer.from([0, 0, r, 1, 5, 0]).copy(disk, at);
        disk.writeUInt16LE(256, at + 14);
        disk.fill(r, at + 16, at + 16 + 256);
    });
    writeFileSync(fixture("interleaved.d88"), disk);
    const { page } = await openWith(fixture("interleaved.d88"));
    const row = '#map [aria-label^="track 0,"] .cell';
    assert.deepEqual(await page.$$eval(row, (cells) => cells.map((c) => c.textContent)), ["1", "4", "2", "5", "3"]);
    await page.locator(`${row} >> nth=1`).click();
    await page.waitForSelector("#inspector .hex");
    assert.equal(await page.textContent("#inspector-heading"), "Sector 0,0,4,1 of track 0, cylinder 0, head 0");
    assert.deepEqual(hexBytes(await page.textContent("#inspector .hex")), Buffer.alloc(256, 4));
    await page.done();
});

// Under the map, what is wrong, each as a link to its cell: the image's own
// damage, then what the cut missed; and "go to".
test("a list of what is wrong, and go to track, sector", async () => {
    const { page } = await openWith(fixture("suspect.d88"));
    const links = (list) => page.$$eval(`${list} a`, (all) => all.map((a) => a.textContent));
    assert.deepEqual(await links("#wrong"), [
        "track 9: sector 2, bad: controller error, read into PROG",
        "track 57: sector 2, deleted: deleted data, read into MUS01",
    ]);
    assert.deepEqual(await links("#missed"), ["track 10: sector 4 missing: PROG asked for 5,0,4,3"]);
    await page.click("#missed a");
    assert.match(await page.textContent("#inspector-heading"), /^Sector 5,0,4,3 of track 10$/);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.missing), "");
    await page.fill("#goto-track", "57");
    await page.fill("#goto-sector", "5");
    await page.click("#goto button");
    await page.waitForFunction(() => /^Sector 28,1,5,3 of track 57/.test(document.getElementById("inspector-heading").textContent));
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "5");
    await page.fill("#goto-sector", "9");
    await page.click("#goto button");
    assert.equal(await page.textContent("#goto-status"), "Track 57 shows no sector 9.");
    const { page: sound } = await openWith(sample);
    assert.equal(await sound.locator("#wrong-area").isHidden(), true);
    await sound.done();
    await page.done();
});

// Two dumps of one disk, each with another bad sector: d88diff's classes as a
// table and on the first dump's map, and d88merge's repaired disk.
test("diff and merge in the page", async () => {
    const damage = (name, at) => {
        const bytes = readFileSync(sample);
        bytes[at + 8] = 0xB0;
        bytes.write("garbled", at + 16, "latin1");
        writeFileSync(fixture(name), bytes);
        return fixture(name);
    };
    const one = damage("dump1.d88", 48528);
    const two = damage("dump2.d88", 298128);
    const diff = spawnSync(path.join(build, "d88diff"), ["--json", "dump1.d88", "dump2.d88"], { cwd: scratch });
    const records = diff.stdout.toString().trim().split("\n").map((line) => JSON.parse(line)).filter((r) => !r.summary);
    const merged = path.join(scratch, "merged-native.d88");
    const merge = run("d88merge", ["-o", merged, "dump1.d88", "dump2.d88"], scratch);
    assert.equal(merge.exitCode, 0);

    const { page } = await openWith(null);
    await page.setInputFiles("#file", [one, two]);
    await page.waitForFunction(() => document.body.dataset.mergeExitCode !== undefined && document.body.dataset.state === "done",
                               null, { timeout: 60000 });
    const rows = await page.$$eval("#diffs tr[data-class]", (trs) => trs.map((tr) => Array.from(tr.cells, (td) => td.textContent)));
    const words = { repairable: "repairable", contested: "contested", both_suspect: "both suspect", headers_only: "headers only" };
    assert.deepEqual(rows, records.map((r) => [String(r.image), `track ${r.track}`, `${r.c},${r.h},${r.r},${r.n}`, words[r.class], r.text]));
    assert.deepEqual(await page.$$eval("#map .cell[data-diff]", (cells) => cells.map((c) => c.getAttribute("aria-label"))), [
        "sector 2, bad: controller error, read into PROG, repairable against dump2.d88",
        "sector 2, ok: read in full, read into MUS01, repairable against dump2.d88",
    ]);
    assert.deepEqual(await pageConsole(page, "#merge-console"), { out: merge.out, err: merge.err });
    const [name, bytes] = await save(page, page.locator("#merge-result a"));
    assert.equal(name, "dump1-merged.d88");
    assert.ok(bytes.equals(readFileSync(merged)), "the page's merge differs from d88merge's");
    assert.ok(readFileSync(one).equals(readFileSync(fixture("dump1.d88"))));
    await page.done();
    // And nothing for axe-core to find with the comparison shown.
    const { page: checked } = await openWith(null, { bypassCSP: true });
    await checked.setInputFiles("#file", [one, two]);
    await checked.waitForFunction(() => document.body.dataset.mergeExitCode !== undefined && document.body.dataset.state === "done",
                                  null, { timeout: 60000 });
    await checked.addScriptTag({ path: axeSource });
    const found = await checked.evaluate(() => axe.run(document, { resultTypes: ["violations"] }));
    assert.deepEqual(found.violations.map((v) => v.id), []);
    await checked.done();
});

// d88conv's own conversion: what it cannot hold is listed, and the file comes
// only when nothing is lost or the losses are agreed to.
test("convert in the page: losses listed, the file only when agreed", async () => {
    // The sample with a deleted mark on sector 4,1,2,3 of PROG and its status
    // 0, which IMD and HFE give back with status 0x10 (the name is only a
    // note).
    const damaged = readFileSync(sample);
    damaged[48528 + 7] = 0x10;
    const disk = fixture("bad-sector.d88");
    writeFileSync(disk, damaged);
    const conv = (args) => run("d88conv", [...args, disk], scratch);
    const refused = conv(["-f", "hfe", "-i", "0", "-o", path.join(scratch, "never.hfe")]);
    assert.equal(refused.exitCode, 1);
    const lossyOut = path.join(scratch, "lossy.hfe");
    assert.equal(conv(["-f", "hfe", "-i", "0", "--lossy", "-o", lossyOut]).exitCode, 0);
    const imdOut = path.join(scratch, "sample.imd");
    assert.equal(conv(["-f", "imd", "-i", "0", "--lossy", "-o", imdOut]).exitCode, 0);

    const { page } = await openWith(disk);
    const convert = async (button) => {
        await page.evaluate(() => { document.body.dataset.convExitCode = ""; });
        await page.click(button);
        await page.waitForFunction(() => document.body.dataset.convExitCode !== "" && document.body.dataset.state === "done");
    };
    await page.selectOption("#convert-format", "hfe");
    await convert("#convert-go");
    assert.deepEqual((await pageConsole(page, "#convert-console")).err, refused.err);
    assert.equal(await page.locator("#convert-result a").count(), 0);
    await convert("#convert-lossy");
    const [name, bytes] = await save(page, page.locator("#convert-result a"));
    assert.equal(name, "bad-sector-0.hfe");
    assert.ok(bytes.equals(readFileSync(lossyOut)), "the page's HFE differs from d88conv's");

    await page.selectOption("#convert-format", "imd");
    await convert("#convert-go");
    assert.equal(await page.locator("#convert-result a").count(), 0);
    await convert("#convert-lossy");
    const [, imd] = await save(page, page.locator("#convert-result a"));
    const afterDate = (b) => b.subarray(b.indexOf("\r\n"));
    assert.ok(afterDate(imd).equals(afterDate(readFileSync(imdOut))), "the page's IMD differs from d88conv's");
    await page.selectOption("#convert-format", "d88");
    await convert("#convert-go");
    const [, alone] = await save(page, page.locator("#convert-result a"));
    assert.ok(alone.equals(damaged), "the image alone is not the disk");
    await page.done();
});

// --clear-status and --dry-run as d88put takes them, and the new disk shown
// in the page at once.
test("put back, whole: the options of d88put, and the new disk shown", async () => {
    // The sample with status 0xB0 on sector 4,1,2,3 of PROG (its header at 48528).
    const damaged = readFileSync(sample);
    damaged[48528 + 8] = 0xB0;
    const disk = fixture("bad-prog.d88");
    writeFileSync(disk, damaged);
    const cut = nativeCut(disk);
    const edited = path.join(scratch, "whole");
    mkdirSync(edited);
    writeFileSync(path.join(edited, "PROG"), cut.files.PROG);
    const cleared = path.join(scratch, "cleared.d88");
    const native = run("d88put", ["-C", edited, "--clear-status", "-o", cleared, disk]);
    const dry = run("d88put", ["-C", edited, "--dry-run", "-o", path.join(scratch, "never.d88"), disk]);
    assert.equal(native.exitCode, 0);

    const { page } = await openWith(disk);
    const put = async () => {
        await page.evaluate(() => { document.body.dataset.putExitCode = ""; });
        await page.setInputFiles("#put-files", path.join(edited, "PROG"));
        await page.waitForFunction(() => document.body.dataset.putExitCode !== "" && document.body.dataset.state === "done");
    };
    await page.check("#dry-run");
    await put();
    assert.deepEqual(await pageConsole(page, "#put-console"), { out: dry.out, err: dry.err });
    assert.equal(await page.textContent("#put-result"), "A dry run: no disk written.");
    await page.uncheck("#dry-run");
    await page.check("#clear-status");
    await put();
    assert.deepEqual(await pageConsole(page, "#put-console"), { out: native.out, err: native.err });
    const [name, bytes] = await save(page, page.locator("#put-result a"));
    assert.ok(bytes.equals(readFileSync(cleared)), "the page's disk differs from d88put --clear-status's");
    const runs = await page.evaluate(() => Number(document.body.dataset.runs));
    await page.click("#show-edited");
    await page.waitForFunction((before) => Number(document.body.dataset.runs) > before && document.body.dataset.state === "done", runs);
    assert.equal(await page.textContent("#verdict-heading"), `Verdict: ${name}`);
    assert.deepEqual(await pageFiles(page), nativeCut(cleared).files);
    await page.done();
});

test("the copied report: verdict, console, listing and SHA-256 of every file", async () => {
    const { page } = await openWith(fixture("suspect.d88"));
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin });
    await page.click("#copy-report");
    await page.waitForFunction(() => document.getElementById("copy-status").textContent === "Copied.");
    const report = await page.evaluate(() => navigator.clipboard.readText());
    const native = nativeCut(fixture("suspect.d88"));
    const sha = (bytes) => createHash("sha256").update(bytes).digest("hex");
    assert.ok(report.includes("PROG: 11264 of 12288 bytes read, the rest is zeros; 1 suspect sector\n"));
    for (const line of native.err) assert.ok(report.includes(`${line}\n`), line);
    assert.ok(report.includes(run("d88ls", [fixture("suspect.d88")]).stdout.toString().replace(/\n$/, "")));
    assert.ok(report.includes(`${sha(readFileSync(fixture("suspect.d88")))}  suspect.d88\n`));
    for (const [name, bytes] of Object.entries(native.files)) assert.ok(report.includes(`${sha(bytes)}  ${name}\n`), name);
    await page.done();
});

// An agreement to losses is to one disk, one image and one format: a change
// of any takes the list and its "even so" away, and what is written is what
// was listed. The console names files as the user knows them.
test("what you agree to is what you get", async () => {
    const two = fixture("two-images.d88");
    // Statuses raw cannot hold: another in each image.
    const first = readFileSync(sample);
    first[48528 + 8] = 0xB0;
    const second = readFileSync(sample);
    second[48528 + 8] = 0xA0;
    writeFileSync(two, Buffer.concat([first, second]));
    const { page } = await openWith(two);
    const convert = async (button) => {
        await page.evaluate(() => { document.body.dataset.convExitCode = ""; });
        await page.click(button);
        await page.waitForFunction(() => document.body.dataset.convExitCode !== "" && document.body.dataset.state === "done");
    };
    await page.selectOption("#convert-format", "raw");
    await convert("#convert-go");
    const listed = await pageConsole(page, "#convert-console");
    assert.ok(await page.isVisible("#convert-lossy"));

    // Another image: the list and the agreement go.
    await page.selectOption("#image", "1");
    await page.waitForFunction(() => document.querySelector("#image-facts").textContent.startsWith("Image 1"));
    assert.equal(await page.locator("#convert-lossy").count(), 0);
    assert.equal(await page.isVisible("#convert-console"), false);
    // Listed for image 1 and raw; then the format changes: gone again.
    await convert("#convert-go");
    assert.ok((await pageConsole(page, "#convert-console")).err.some((line) => /0xA0/.test(line)));
    await page.selectOption("#convert-format", "imd");
    assert.equal(await page.locator("#convert-lossy").count(), 0);
    // Agreed for image 1 and raw: the file is image 1's, as d88conv writes it.
    await page.selectOption("#convert-format", "raw");
    await convert("#convert-go");
    await convert("#convert-lossy");
    const [name, bytes] = await save(page, page.locator("#convert-result a"));
    assert.equal(name, "two-images-1.img");
    // The console names the files as the user knows them, not the page's own paths.
    assert.deepEqual((await pageConsole(page, "#convert-console")).out,
                     ['converting two-images.d88 image 1 "D88CUT SAMPLE" (2D, 30\u00D72\u00D75\u00D71024) to two-images-1.img']);
    const native = path.join(scratch, "two-1.img");
    assert.equal(run("d88conv", ["-f", "raw", "-i", "1", "--lossy", "-o", native, two]).exitCode, 0);
    assert.ok(bytes.equals(readFileSync(native)), "the page's raw image differs from d88conv's");
    // A disk's name, quoted as its Shift_JIS bytes are, reads as the map header shows it.
    const named = readFileSync(sample);
    Buffer.alloc(17).copy(named, 0);
    Buffer.from([0x83, 0x51, 0x81, 0x5B, 0x83, 0x80]).copy(named, 0); // ゲーム
    const namedDisk = fixture("named.d88");
    writeFileSync(namedDisk, named);
    await choose(page, namedDisk);
    await page.selectOption("#convert-format", "raw");
    await convert("#convert-go");
    assert.deepEqual((await pageConsole(page, "#convert-console")).err.slice(0, 1),
                     ['d88conv: note: raw keeps no disk name ("ゲーム")']);
    // A new disk takes the list away, and the words of the old one.
    await page.fill("#goto-track", "10");
    await page.fill("#goto-sector", "99");
    await page.click("#goto button");
    assert.match(await page.textContent("#goto-status"), /shows no sector 99/);
    await choose(page, sample);
    assert.equal(await page.textContent("#goto-status"), "");
    assert.equal(await page.textContent("#convert-result"), "");
    await page.done();
});

// Every line d88diff prints has a row in words; every comparison is marked on
// the map of its image, kept when the image changes; a row is a link to its
// cell; the names are the files' own, in any script.
test("the comparison whole", async () => {
    const a = readFileSync(sample);
    const b = Buffer.from(a);
    b.write("OTHER NAME", 0, "latin1");
    b[0x1A] = 0x10;
    b[48528 + 8] = 0xB0;
    b.write("garbled", 48528 + 16, "latin1");
    const first = path.join(scratch, "ゲームA.d88");
    const other = path.join(scratch, "テキスト.d88");
    writeFileSync(first, Buffer.concat([a, a]));
    writeFileSync(other, Buffer.concat([b, b]));
    const merge = run("d88merge", ["-o", path.join(scratch, "native-merged.d88"), "テキスト.d88", "ゲームA.d88"], scratch);
    const { page } = await openWith(null);
    await page.setInputFiles("#file", [other, first]);
    await page.waitForFunction(() => document.body.dataset.mergeExitCode !== undefined && document.body.dataset.state === "done",
                               null, { timeout: 60000 });
    const rows = await page.$$eval("#diffs tr[data-class]", (trs) => trs.map((tr) => Array.from(tr.cells, (td) => td.textContent)));
    assert.deepEqual(rows.slice(0, 3), [
        ["0", "", "", "image header", 'name "OTHER NAMEPLE" vs "D88CUT SAMPLE"'],
        ["0", "", "", "image header", "write protect 0x10 vs 0x00"],
        ["0", "track 9", "4,1,2,3", "repairable", "data differs; A has status 0xB0 (data CRC error), B is good"],
    ]);
    assert.deepEqual(await page.$$eval("#diffs .diff-legend li", (items) => items.map((li) => li.lastChild.textContent.trim())),
                     ["repairable", "not repairable", "contested", "both suspect", "headers only", "only in A", "only in B"]);
    assert.deepEqual(await pageConsole(page, "#merge-console"), { out: merge.out.map((l) => Buffer.from(l, "latin1").toString("utf8")), err: [] });
    assert.match((await pageConsole(page, "#merge-console")).out[0], /from ゲームA\.d88$/);
    // Image 1 is marked too, and image 0's marks are there again after it.
    // Rows are filled as they come into view: the marks once they are.
    const marked = async (image) => {
        await page.waitForFunction((i) => document.querySelector("#image-facts").textContent.startsWith(`Image ${i}`) &&
                                   document.querySelector('#map [aria-label^="track 9,"] .cell') !== null, image);
        return page.$$eval("#map .cell[data-diff]", (cells) => cells.map((c) => c.dataset.diff));
    };
    assert.deepEqual(await marked(0), ["repairable"]);
    await page.selectOption("#image", "1");
    assert.deepEqual(await marked(1), ["repairable"]);
    await page.selectOption("#image", "0");
    assert.deepEqual(await marked(0), ["repairable"]);
    // A row is a link to its cell, whose inspector says what differs and what d88merge did.
    await page.locator("#diffs tr[data-class] a").first().click();
    await page.waitForSelector("#inspector .hex");
    const said = await page.$$eval("#inspector .difference", (ps) => ps.map((p) => p.textContent));
    assert.equal(said[0], "Against ゲームA.d88: repairable.");
    assert.match(said[1], /^d88merge: repaired image 0 track 9: 4,1,2,3 from ゲームA\.d88$/);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.diff), "repairable");
    // Both copies, side by side, the bytes that differ marked: "garbled" is 7 of them.
    await page.waitForSelector("#inspector .copies");
    assert.match(await page.textContent("#inspector .copies + figcaption, #inspector figure:has(.copies) figcaption"),
                 /^This copy and ゲームA\.d88's, side by side: 7 of 1024 bytes differ/);
    assert.equal(await page.locator("#inspector .copies mark").count(), 14);
    // From 320 to 2560 px nothing widens the page, and what scrolls inside itself can be focused.
    for (const width of [320, 390, 2560]) {
        await page.setViewportSize({ width, height: 900 });
        await page.waitForTimeout(100);
        const fits = await page.evaluate(() => ({
            page: document.documentElement.scrollWidth <= innerWidth,
            scrolls: [...document.querySelectorAll("pre")].filter((p) => p.scrollWidth > p.clientWidth + 1)
                .every((p) => p.tabIndex >= 0 && p.getAttribute("role") === "region"),
        }));
        assert.deepEqual(fits, { page: true, scrolls: true }, `${width} px`);
    }
    await page.setViewportSize({ width: 1280, height: 4000 });
    // "Show it here" shows the merged disk.
    await page.click("#show-merged");
    await page.waitForFunction(() => document.getElementById("verdict-heading").textContent === "Verdict: テキスト-merged.d88");
    await page.done();
});

// A file gone after it was chosen is said so, and the page goes on: the disk
// shown is given to a fresh worker after a cancel, and is no longer there.
test("a file gone after choosing", async () => {
    const gone = fixture("gone.d88");
    writeFileSync(gone, readFileSync(sample));
    const { page } = await openWith(gone);
    rmSync(gone);
    await page.setInputFiles("#file", fixture("many.d88"));
    await page.click("#cancel");
    await page.waitForFunction(() => /^The disk shown, gone\.d88, can no longer be read: /.test(document.getElementById("status").textContent));
    assert.match(await page.textContent("#status"), /: it is no longer there, or no longer readable, since it was chosen\. Choose it again, or another\.$/);
    assert.equal(await page.isVisible("#result"), false);
    await choose(page, sample);
    assert.deepEqual(await page.$$eval("#verdict li[data-block]", (items) => items.map((li) => li.textContent)), allInFull);
    await page.done();
});

// Escape goes back to what opened the inspector; a skip link reaches the map
// in a tab stop or two after a load; no console or list is cut off on a phone.
test("keyboard and narrow screens", async () => {
    const { page } = await openWith(sample, { viewport: { width: 390, height: 844 }, bypassCSP: true });
    await page.click("#files li button");
    await page.waitForSelector("#inspector .hex");
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Show bytes");
    await page.focus("#file");
    let stops = 0;
    while (stops < 3 && !(await page.evaluate(() => document.activeElement.id === "skip-to-map"))) {
        await page.keyboard.press("Tab");
        ++stops;
    }
    assert.equal(await page.evaluate(() => document.activeElement.id), "skip-to-map");
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => document.activeElement.matches("#map .cell")), true);
    const inspector = await page.$eval("#inspector", (box) => box.getBoundingClientRect().height);
    assert.ok(inspector >= 844 / 2 - 1, `the inspector is ${inspector} px tall`);
    await page.selectOption("#convert-format", "hfe");
    await page.evaluate(() => { document.body.dataset.convExitCode = ""; });
    await page.click("#convert-go");
    await page.waitForFunction(() => document.body.dataset.convExitCode !== "" && document.body.dataset.state === "done");
    const clipped = await page.$eval("#convert-console", (pre) => pre.scrollWidth > pre.clientWidth);
    assert.equal(clipped, false, "the losses are cut off");
    // Nothing wider than the page, at a phone's width and at 200 % of a 1280 px window.
    await page.addScriptTag({ path: axeSource });
    for (const width of [390, 640]) {
        await page.setViewportSize({ width, height: 844 });
        await page.waitForTimeout(100);
        assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), true, `${width} px`);
        const found = await page.evaluate(() => axe.run(document, { resultTypes: ["violations"] }));
        assert.deepEqual(found.violations.map((v) => v.id), [], `${width} px`);
    }
    await page.done();
});

// The files of a FAT disk, as d88fs lists and gets them: a file on a bad
// sector said in words, its sectors marked on the map, its bytes d88fs cat's.
test("the files on the disk, through d88fs", async () => {
    const disk = fixture("files.d88");
    const { page } = await openWith(disk);
    await page.waitForFunction(() => document.querySelectorAll("#fs-body tr").length > 0);
    const rows = await page.$$eval("#fs-body tr", (trs) => trs.map((tr) => [...tr.cells].slice(0, 4).map((c) => c.textContent)));
    assert.deepEqual(rows, [
        ["README.TXT", "9 bytes", "1995-04-01 12:34:00", "all good copies"],
        ["BIG.BIN", "3000 bytes", "1995-04-01 12:34:00", "one or more sectors the controller could not read"],
        ["漢字.TXT", "5 bytes", "1995-04-01 12:34:00", "all good copies"],
    ]);
    assert.match(await page.textContent("#fs-summary"), /^FAT12: 3 files, 724992 bytes free; 1 on sectors that are not all good copies\.$/);
    const listed = run("d88fs", ["ls", "--json", disk]).out.slice(1).map((line) => JSON.parse(line));
    const big = listed.find((entry) => entry.path === "BIG.BIN");

    await page.click('button[aria-label="Show BIG.BIN\'s sectors on the map"]');
    const marked = await page.$$eval("#map .cell[data-file]", (cells) => cells.map((cell) => cell.getAttribute("aria-label")));
    assert.equal(marked.length, big.sectors.length);
    assert.ok(marked.every((label) => label.endsWith(", holds BIG.BIN")), marked.join("\n"));
    assert.ok(marked.some((label) => label.includes(", bad: controller error")));

    const [download] = await Promise.all([page.waitForEvent("download"),
                                          page.click('button[aria-label="Get BIG.BIN"]')]);
    assert.equal(download.suggestedFilename(), "BIG.BIN");
    const native = spawnSync(path.join(build, "d88fs"), ["cat", disk, "BIG.BIN"]);
    assert.ok(readFileSync(await download.path()).equals(native.stdout), "the page's file differs from d88fs cat's");
    assert.deepEqual((await pageConsole(page, "#fs-console")).err,
                     native.stderr.toString().replace(new RegExp(disk, "g"), "files.d88").trimEnd().split("\n"));

    // A disk with no file system says so in one line.
    await choose(page, sample);
    await page.waitForFunction(() => /file system/.test(document.getElementById("fs-summary").textContent));
    assert.equal(await page.textContent("#fs-summary"),
                 "Image 0 of sample.d88 holds no file system d88fs reads (FAT12, N88-DISK BASIC).");
    assert.equal(await page.$$eval("#fs-body tr", (trs) => trs.length), 0);
    await page.done();
});

test("axe-core finds nothing, light and dark, on the sample and on a damaged disk", async () => {
    for (const colorScheme of ["light", "dark"]) {
        for (const disk of [sample, fixture("suspect.d88"), fixture("files.d88")]) {
            const { page } = await openWith(disk, { colorScheme, bypassCSP: true });
            const files = disk === fixture("files.d88");
            if (files) await page.waitForSelector("#fs-body tr");
            await page.locator(files ? "#map .cell" : '#map .cell[data-block="PROG"]').first().click();
            await page.waitForSelector("#inspector .hex");
            await page.addScriptTag({ path: axeSource });
            const result = await page.evaluate(() => axe.run(document, { resultTypes: ["violations"] }));
            const found = result.violations.map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(", ")}`);
            assert.deepEqual(found, [], `${path.basename(disk)}, ${colorScheme}`);
            await page.done();
        }
    }
});

test("the page works opened from file:// too, and asks for nothing else", async () => {
    const { page, requests } = await openWith(sample, { url: pathToFileURL(path.join(web, "index.html")).href });
    assert.deepEqual((await pageConsole(page)).out, nativeCut(sample).out);
    // The chooser's extensions come from the formats' table here too.
    assert.ok((await page.getAttribute("#file", "accept")).split(",").includes(".D8U"));
    const own = pathToFileURL(web).href;
    for (const address of requests) assert.ok(address.startsWith(`${own}/`) || address.startsWith("blob:"), `asked for ${address}`);
    await page.done();
});

// ---- The page never misleads: a keyboard, 320 to 1920 px, a phone ---------

// A one-track disk of count sectors of 256 bytes, numbered from 1.
function oneTrack(name, count) {
    const disk = Buffer.alloc(0x2B0 + count * (16 + 256));
    disk.writeUInt32LE(disk.length, 0x1C);
    disk.writeUInt32LE(0x2B0, 0x20);
    for (let i = 0; i < count; ++i) {
        const at = 0x2B0 + i * (16 + 256);
        Buffer.from([0, 0, i + 1, 1]).copy(disk, at);
        disk.writeUInt16LE(count, at + 4);
        disk.writeUInt16LE(256, at + 14);
    }
    writeFileSync(fixture(name), disk);
    return fixture(name);
}

// Two dumps of the sample, each with another sector bad.
function twoDumps(prefix) {
    const damage = (name, at) => {
        const bytes = readFileSync(sample);
        bytes[at + 8] = 0xB0;
        bytes.write("garbled", at + 16, "latin1");
        writeFileSync(fixture(name), bytes);
        return fixture(name);
    };
    return [damage(`${prefix}1.d88`, 48528), damage(`${prefix}2.d88`, 298128)];
}

const waitForDumps = (page) => page.waitForFunction(() => document.body.dataset.mergeExitCode !== undefined &&
                                                    document.body.dataset.state === "done", null, { timeout: 60000 });

// Ticked after the blocks were chosen, an option puts them again; a refusal
// leaves nothing of an earlier put beside it.
test("put back: the options as they are when the put runs, and a refusal alone", async () => {
    const damaged = readFileSync(sample);
    damaged[48528 + 8] = 0xB0;
    const disk = fixture("options.d88");
    writeFileSync(disk, damaged);
    const edited = path.join(scratch, "options");
    mkdirSync(edited);
    writeFileSync(path.join(edited, "PROG"), nativeCut(disk).files.PROG);
    const plain = run("d88put", ["-C", edited, "-o", path.join(scratch, "options-plain.d88"), disk]);
    const dry = run("d88put", ["-C", edited, "--dry-run", "-o", path.join(scratch, "options-never.d88"), disk]);
    const cleared = path.join(scratch, "options-cleared.d88");
    const clear = run("d88put", ["-C", edited, "--clear-status", "-o", cleared, disk]);

    const { page } = await openWith(disk);
    const putAfter = async (act) => {
        await page.evaluate(() => { document.body.dataset.putExitCode = ""; });
        await act();
        await page.waitForFunction(() => document.body.dataset.putExitCode !== "" && document.body.dataset.state === "done");
        return pageConsole(page, "#put-console");
    };
    assert.deepEqual(await putAfter(() => page.setInputFiles("#put-files", path.join(edited, "PROG"))),
                     { out: plain.out, err: plain.err });
    assert.deepEqual(await putAfter(() => page.check("#dry-run")), { out: dry.out, err: dry.err });
    assert.equal(await page.textContent("#put-result"), "A dry run: no disk written.");
    assert.deepEqual(await putAfter(async () => {
        await page.uncheck("#dry-run");
        await page.check("#clear-status");
    }), { out: clear.out, err: clear.err });
    const [, bytes] = await save(page, page.locator("#put-result a"));
    assert.ok(bytes.equals(readFileSync(cleared)), "the page's disk differs from d88put --clear-status's");

    await page.setInputFiles("#put-files", { name: "NOTES", mimeType: "text/plain", buffer: Buffer.from("x") });
    assert.match(await page.textContent("#put-result"), /^NOTES: not a block's name/);
    assert.equal(await page.isVisible("#put-console"), false, "an earlier put's console stays beside the refusal");
    // The refused choice is no choice: an option changed now puts nothing.
    await page.uncheck("#clear-status");
    await page.waitForTimeout(200);
    assert.match(await page.textContent("#put-result"), /^NOTES: not a block's name/);
    await page.done();
});

test("the focus stays where the keyboard was: the dumps' base, Show it here, a marked file's cell", async () => {
    const [one, two] = twoDumps("focus");
    const { page } = await openWith(null);
    await page.setInputFiles("#file", [one, two]);
    await waitForDumps(page);
    // The comparison's links are named apart: sector, class and dumps.
    const names = await page.$$eval("#diffs a", (links) => links.map((a) => a.getAttribute("aria-label")));
    assert.deepEqual(names, ["track 9, sector 4,1,2,3 of image 0: repairable, focus1.d88 against focus2.d88",
                             "track 57, sector 28,1,2,3 of image 0: repairable, focus1.d88 against focus2.d88"]);

    await page.evaluate(() => { delete document.body.dataset.mergeExitCode; });
    await page.focus("#dump-base");
    await page.keyboard.press("ArrowDown");
    await waitForDumps(page);
    assert.equal(await page.textContent("#verdict-heading"), "Verdict: focus2.d88");
    assert.equal(await page.evaluate(() => document.activeElement.id), "dump-base");

    const runs = await page.evaluate(() => Number(document.body.dataset.runs));
    await page.focus("#show-merged");
    await page.keyboard.press("Enter");
    await page.waitForFunction((before) => Number(document.body.dataset.runs) > before && document.body.dataset.state === "done", runs);
    assert.equal(await page.textContent("#verdict-heading"), "Verdict: focus2-merged.d88");
    assert.equal(await page.evaluate(() => document.activeElement.id), "verdict-heading");
    await page.done();

    // A cell of a file marked with Show has the focus ring, and the mark a
    // legend, with a button that clears it and gives the focus back.
    const { page: files } = await openWith(fixture("files.d88"));
    await files.waitForSelector("#fs-body tr");
    await files.focus('button[aria-label="Show BIG.BIN\'s sectors on the map"]');
    await files.keyboard.press("Enter");
    const ring = await files.evaluate(() => {
        const cell = document.activeElement;
        const style = getComputedStyle(cell);
        const focus = getComputedStyle(document.documentElement).getPropertyValue("--focus").trim();
        const probe = document.createElement("span");
        probe.style.color = focus;
        document.body.append(probe);
        const colour = getComputedStyle(probe).color;
        probe.remove();
        return { marked: cell.matches(".cell[data-file]"), colour: style.outlineColor === colour,
                 offset: style.outlineOffset, width: style.outlineWidth, style: style.outlineStyle };
    });
    assert.deepEqual(ring, { marked: true, colour: true, offset: "4px", width: "3px", style: "solid" });
    assert.match(await files.textContent("#legend-file"), / holds BIG\.BIN \(from the files list\) Clear the marks$/);
    await files.click("#clear-file-marks");
    assert.equal(await files.locator("#map .cell[data-file]").count(), 0);
    assert.equal(await files.locator("#legend-file").count(), 0);
    assert.equal(await files.evaluate(() => document.activeElement.getAttribute("aria-label")), "Show BIG.BIN's sectors on the map");
    await files.done();
});

// On a phone the inspector takes half the screen: a button closes it, in
// view, big enough to touch, with a name of its own.
test("the inspector on a phone: a close button", async () => {
    const { page } = await openWith(sample, { viewport: { width: 390, height: 844 }, bypassCSP: true });
    assert.equal(await page.isVisible("#inspector-close"), false);
    await page.locator("#map .cell").first().click();
    await page.waitForSelector("#inspector .hex");
    const close = page.getByRole("button", { name: "Close the inspector" });
    assert.equal(await close.count(), 1);
    const box = await close.boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= 844 && box.x + box.width <= 390, JSON.stringify(box));
    assert.ok(box.width >= 24 && box.height >= 24, JSON.stringify(box));
    // Still in view with the bytes scrolled.
    await page.$eval("#inspector", (box) => { box.scrollTop = box.scrollHeight; });
    const scrolled = await close.boundingBox();
    const inspector = await page.locator("#inspector").boundingBox();
    assert.ok(scrolled.y >= inspector.y - 1, "the close button scrolled away");
    // Nothing of the map is drawn over it: a block's tag scrolled under it is hidden.
    const covered = await page.evaluate(() => {
        const inspector = document.getElementById("inspector").getBoundingClientRect();
        const tagged = [...document.querySelectorAll("#map .cell[data-tag]")];
        const under = tagged.find((cell) => cell.getBoundingClientRect().top > inspector.top + 20);
        if (!under) return "no tagged cell under the inspector";
        const box = under.getBoundingClientRect();
        const top = document.elementFromPoint(box.right, box.top);
        return top && top.closest("#inspector") ? "" : `${under.getAttribute("aria-label")} over the inspector`;
    });
    assert.equal(covered, "");
    await page.addScriptTag({ path: axeSource });
    const found = await page.evaluate(() => axe.run(document, { resultTypes: ["violations"] }));
    assert.deepEqual(found.violations.map((v) => v.id), []);
    await close.click();
    assert.equal(await page.locator("#inspector .hex").count(), 0);
    assert.equal(await page.isVisible("#inspector-close"), false);
    assert.equal(await page.evaluate(() => document.activeElement.matches("#map .cell")), true);
    await page.done();
});

// The newest inspection wins: an older one, still waiting for the other
// dump's copy, adds nothing once a newer one has begun.
test("two inspections racing: the newest wins", async () => {
    const [one, two] = twoDumps("race");
    const { page } = await openWith(null);
    await page.setInputFiles("#file", [one, two]);
    await waitForDumps(page);
    await page.evaluate(() => {
        const read = Blob.prototype.arrayBuffer;
        Blob.prototype.arrayBuffer = function () {
            return new Promise((resolve) => setTimeout(resolve, 300)).then(() => read.call(this));
        };
    });
    const cell = page.locator("#map .cell[data-diff]").first();
    await cell.click();
    await page.waitForSelector("#inspector .hex");
    await cell.click();
    await page.waitForSelector("#inspector .copies");
    await page.waitForTimeout(700);
    assert.equal(await page.locator("#inspector .copies").count(), 1);
    assert.equal(await page.locator("#inspector .hex:not(.copies)").count(), 1);
    await page.done();
});

// A file d88conv reads is said to be what it is, first; read, it keeps its
// name and says what it was read from; a raw image of no usual size is read
// with the geometry the user gives.
test("other formats: named as they are, read by d88conv, a raw image's geometry", async () => {
    // The chooser takes every extension d88conv's manual names.
    const manual = readFileSync(path.join(top, "man/d88conv.1.in"), "latin1");
    const named = manual.slice(manual.indexOf("The format of\n.I out"), manual.indexOf("The format of each"));
    const extensions = [...named.matchAll(/(?:^|[\s"])(\.[0-9a-z]+)(?=[\s"]|$)/gm)].map((m) => m[1]);
    assert.ok(extensions.length >= 15, extensions.join(" "));
    const { page } = await openWith(null);
    const accepted = (await page.getAttribute("#file", "accept")).split(",");
    for (const extension of extensions) assert.ok(accepted.includes(extension), extension);

    // An IMD written in the first ten seconds of a minute: its header's
    // seconds fall where a D88 header has its media byte, 0x30 (1D), and a
    // D88 reading of it looks plausible. Its signature decides, as d88conv's.
    const imd = path.join(scratch, "other.imd");
    assert.equal(run("d88conv", ["-o", imd, sample]).exitCode, 0);
    const written = readFileSync(imd);
    assert.match(written.toString("latin1", 0, 29), /^IMD 1\.18: \d\d\/\d\d\/\d{4} \d\d:\d\d:\d\d$/);
    for (const seconds of ["4", "0"]) {
        written.write(seconds, 27, "latin1");
        writeFileSync(imd, written);
        await page.setInputFiles("#file", imd);
        await page.waitForFunction(() => /^other\.imd is /.test(document.getElementById("status").textContent));
        assert.match(await page.textContent("#status"), /^other\.imd is an ImageDisk \(IMD\) image, not a D88 one\.( As a D88 image: |$)/);
        assert.ok(await page.isVisible("#read-other"));
        assert.equal(await page.isVisible("#result"), false);
    }
    await page.click("#read-other");
    await page.waitForFunction(() => document.body.dataset.runs === "1" && document.body.dataset.state === "done");
    assert.equal(await page.textContent("#verdict-heading"), "Verdict: other.imd");
    assert.match(await page.textContent("#read-from"), /^other\.imd is an ImageDisk \(IMD\) image: d88conv read it/);
    assert.deepEqual(await page.$$eval("#verdict li[data-block]", (items) => items.map((li) => li.textContent)), allInFull);

    const hfe = path.join(scratch, "sample.hfe");
    assert.equal(run("d88conv", ["-o", hfe, sample]).exitCode, 0);
    await page.setInputFiles("#file", hfe);
    await page.waitForSelector("#read-other");
    assert.match(await page.textContent("#status"), /^sample\.hfe is an HFE image, as floppy emulator drives take, not a D88 one\. /);
    assert.equal(await page.textContent("#verdict-heading"), "Verdict: other.imd", "the disk shown stays");

    // 1024 bytes: no usual size; d88conv says so, and takes 1,1,4,256.
    const odd = path.join(scratch, "odd.img");
    writeFileSync(odd, Buffer.alloc(1024, 0xE5));
    await page.setInputFiles("#file", odd);
    await page.waitForSelector("#read-other");
    assert.match(await page.textContent("#status"), /^odd\.img is no D88 disk image\. /);
    await page.click("#read-other");
    await page.waitForSelector("#geometry");
    assert.equal(await page.evaluate(() => document.activeElement.id), "geometry-c");
    assert.match(await page.textContent("#offer"), /odd\.img: its 1024 bytes are no usual raw image's size/);
    for (const [part, value] of [["c", "1"], ["h", "1"], ["s", "4"], ["n", "256"]]) await page.fill(`#geometry-${part}`, value);
    await page.click("#geometry button");
    await page.waitForFunction(() => document.body.dataset.runs === "2" && document.body.dataset.state === "done");
    assert.equal(await page.textContent("#verdict-heading"), "Verdict: odd.img");
    assert.match(await page.textContent("#read-from"), /^odd\.img is a raw sector image: d88conv read it/);
    assert.deepEqual(await page.$$eval('#map [aria-label^="track 0,"] .cell', (cells) => cells.map((c) => c.textContent)),
                     ["1", "2", "3", "4"]);

    // Among dumps too, the IMD file whose D88 reading looks plausible is
    // no disk, as d88merge tells it.
    await page.setInputFiles("#file", [sample, imd]);
    await page.waitForFunction(() => /^other\.imd is no D88 disk image: nothing is compared\./
        .test(document.getElementById("status").textContent));
    await page.done();
});

// A FAT disk holds none of the blocks' sectors: what is wrong with the image
// itself is said first, and what the cut missed under it.
test("a FAT disk: the image's own damage first, the cut's view under it", async () => {
    const { page } = await openWith(fixture("files.d88"));
    const damage = await page.$$eval("#wrong a", (links) => links.map((a) => a.textContent));
    const missed = await page.$$eval("#missed a", (links) => links.map((a) => a.textContent));
    assert.ok(damage.length > 0 && damage.every((text) => /: sector \d+, (bad|deleted|short|repeat|beyond):/.test(text)), damage.join("\n"));
    assert.ok(missed.length > 0 && missed.every((text) => / asked for /.test(text)), missed.join("\n"));
    const order = await page.evaluate(() => document.getElementById("wrong-heading")
        .compareDocumentPosition(document.getElementById("missed-heading")) & Node.DOCUMENT_POSITION_FOLLOWING);
    assert.ok(order, "the cut's view comes before the image's damage");
    await page.done();
});

// Every sector in view at any width, each a target of 24 px at least.
test("the map fits every width", async () => {
    for (const count of [9, 16, 26]) {
        const disk = oneTrack(`track-of-${count}.d88`, count);
        for (const width of [320, 390, 1920]) {
            const { page } = await openWith(disk, { viewport: { width, height: 900 } });
            const fit = await page.evaluate(() => {
                const map = document.getElementById("map").getBoundingClientRect();
                const cells = [...document.querySelectorAll("#map .cell")].map((c) => c.getBoundingClientRect());
                return { cells: cells.length, inside: cells.every((c) => c.left >= map.left && c.right <= map.right),
                         small: cells.filter((c) => c.width < 24 || c.height < 24).length,
                         page: document.documentElement.scrollWidth <= innerWidth };
            });
            assert.deepEqual(fit, { cells: count, inside: true, small: 0, page: true }, `${count} sectors at ${width} px`);
            await page.done();
        }
    }
});

// Whole words for a file's sectors, and names apart for buttons that look alike.
test("the Files section and the cut files: whole words, names apart", async () => {
    const { page } = await openWith(fixture("files.d88"));
    await page.waitForSelector("#fs-body tr");
    const states = await page.$$eval("#fs-body tr td:nth-child(4)", (cells) => cells.map((c) => c.textContent));
    assert.ok(states.includes("one or more sectors the controller could not read"), states.join("\n"));
    await page.done();
    const { page: cut } = await openWith(sample);
    const names = await cut.$$eval("#files li button", (buttons) => buttons.map((b) => b.getAttribute("aria-label")));
    assert.deepEqual(names, ["PROG", "MUS00", "MUS01", "MUS02", "MUS03"].map((name) => `Show bytes of ${name}`));
    await cut.getByRole("button", { name: "Show bytes of MUS02" }).click();
    assert.equal(await cut.textContent("#inspector-heading"), "MUS02, the file");
    await cut.done();
});
