// The page in a real browser: Debian's chromium, driven by playwright-core,
// against the built page served from 127.0.0.1 and opened from file://. Every
// disk's console, exit status and files are compared with what the
// command-line d88cut gives for the same disk.
//
//   node --test web/test/   (after building build/ and build-web/)
//
// D88CUT_BUILD and D88CUT_WEB name the two build folders, CHROMIUM the browser.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";

import { chromium } from "playwright-core";

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const build = process.env.D88CUT_BUILD || path.join(top, "build");
const web = process.env.D88CUT_WEB || path.join(top, "build-web/web");
const scratch = mkdtempSync(path.join(tmpdir(), "d88-page-"));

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

// What the command-line program prints and writes for a disk.
function nativeCut(disk) {
    const dir = mkdtempSync(path.join(scratch, "native-"));
    const run = spawnSync(path.join(build, "d88cut"), [disk], { cwd: dir });
    const files = {};
    for (const name of readdirSync(dir).sort()) files[name] = readFileSync(path.join(dir, name));
    const lines = (bytes) => (bytes.length === 0 ? [] : bytes.toString("latin1").replace(/\n$/, "").split("\n"));
    return { exitCode: run.status, out: lines(run.stdout), err: lines(run.stderr), files };
}

// Opens the page, chooses the disk and waits for the map; returns the page
// and the URLs it asked for.
async function openWith(url, disk) {
    const page = await browser.newPage();
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    await page.goto(url);
    await page.waitForFunction(() => document.body.dataset.state === "ready");
    await page.setInputFiles("#file", disk);
    await page.waitForFunction(() => document.body.dataset.state === "done", null, { timeout: 60000 });
    return { page, requests };
}

async function pageConsole(page) {
    const lines = await page.$$eval("#console span", (spans) =>
        spans.map((span) => [span.dataset.stream, span.textContent]));
    return {
        out: lines.filter(([stream]) => stream === "out").map(([, text]) => text),
        err: lines.filter(([stream]) => stream === "err").map(([, text]) => text),
    };
}

async function pageFiles(page) {
    const files = {};
    for (const link of await page.$$("#files a")) {
        const [download] = await Promise.all([page.waitForEvent("download"), link.click()]);
        files[download.suggestedFilename()] = readFileSync(await download.path());
    }
    return Object.fromEntries(Object.entries(files).sort(([a], [b]) => (a < b ? -1 : 1)));
}

before(async () => {
    const made = spawnSync(path.join(build, "tests/write_listing_fixtures"), [scratch, "--web"]);
    assert.equal(made.status, 0, String(made.stderr));
    writeFileSync(path.join(scratch, "empty.d88"), "");
    writeFileSync(path.join(scratch, "notes.txt"), "This is a text file, not a disk image.\n".repeat(40));
    origin = await serve();
    browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        args: ["--no-sandbox"],
    });
});

after(async () => {
    await browser?.close();
    server?.close();
    rmSync(scratch, { recursive: true, force: true });
});

const disks = [
    { name: "the sample disk", file: path.join(top, "examples/sample.d88") },
    {
        name: "a disk with a bad, a deleted and a missing sector",
        file: path.join(scratch, "suspect.d88"),
        err: [
            "d88cut: warning: PROG: sector 4,1,2,3 of track 9 has status 0xB0 (data CRC error)",
            "d88cut: warning: PROG: only 11264 of 12288 bytes could be read",
            "d88cut: warning: MUS01: sector 28,1,2,3 of track 57 is marked deleted",
        ],
    },
    { name: "a file that is no D88 image", file: path.join(scratch, "notes.txt") },
    { name: "an empty file", file: path.join(scratch, "empty.d88") },
];

for (const disk of disks) {
    test(`${disk.name}: the console and the files of d88cut`, async () => {
        const native = nativeCut(disk.file);
        if (disk.err) assert.deepEqual(native.err, disk.err);
        const { page, requests } = await openWith(`${origin}/index.html`, disk.file);
        assert.deepEqual(await pageConsole(page), { out: native.out, err: native.err });
        assert.equal(Number(await page.evaluate(() => document.body.dataset.exitCode)), native.exitCode);
        assert.deepEqual(await pageFiles(page), native.files);
        for (const url of requests) assert.ok(url.startsWith(`${origin}/`), `asked for ${url}`);
        await page.close();
    });
}

test("the map shows each sector's state and the blocks", async () => {
    const { page } = await openWith(`${origin}/index.html`, path.join(scratch, "suspect.d88"));
    const cell = (track, index) => page.locator(`[data-image="0"] .cell[data-track="${track}"][data-index="${index}"]`);
    assert.equal(await cell(9, 1).getAttribute("data-state"), "bad");
    assert.equal(await cell(9, 1).getAttribute("data-block"), "PROG");
    assert.equal(await cell(57, 1).getAttribute("data-state"), "deleted");
    assert.equal(await cell(57, 1).getAttribute("data-block"), "MUS01");
    assert.equal(await cell(8, 0).getAttribute("data-state"), "ok");
    assert.equal(await cell(8, 0).getAttribute("data-block"), null);
    assert.deepEqual(await page.$$eval('.cell[data-track="10"]', (cells) => cells.map((c) => c.textContent)),
                     ["1", "2", "3", "5"]);
    const outlined = await page.$$eval(".cell[data-block]", (cells) => cells.map((c) => c.dataset.block));
    const count = (name) => outlined.filter((block) => block === name).length;
    assert.deepEqual(["PROG", "MUS00", "MUS01", "MUS02", "MUS03"].map(count), [11, 1, 1, 2, 2]);

    // Keyboard alone: the arrow keys move through the sectors, and the
    // focused one's header is shown.
    await cell(9, 0).focus();
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.index), "1");
    assert.match(await page.textContent("#detail"), /status 0xB0/);
    await page.close();
});

test("the map outlines only what a block read, in the states the listing gives", async () => {
    const { page } = await openWith(`${origin}/index.html`, path.join(scratch, "noprog.d88"));
    const cell = (track, index) => page.locator(`[data-image="0"] .cell[data-track="${track}"][data-index="${index}"]`);
    assert.equal(await page.locator('.cell[data-block="PROG"]').count(), 0);
    assert.equal(await cell(9, 0).getAttribute("data-state"), "bad");
    assert.equal(await cell(57, 0).getAttribute("data-block"), "MUS00");
    await page.close();
});

test("the page works opened from file:// too, and asks for nothing else", async () => {
    const url = pathToFileURL(path.join(web, "index.html")).href;
    const { page, requests } = await openWith(url, path.join(top, "examples/sample.d88"));
    const native = nativeCut(path.join(top, "examples/sample.d88"));
    assert.deepEqual((await pageConsole(page)).out, native.out);
    const own = pathToFileURL(web).href;
    for (const address of requests) assert.ok(address.startsWith(`${own}/`), `asked for ${address}`);
    await page.close();
});

test("timings, printed: sample disk and 64 images to the map drawn", async () => {
    for (const [name, file] of [["sample disk", path.join(top, "examples/sample.d88")],
                                ["64 images of 164 tracks", path.join(scratch, "many.d88")]]) {
        const { page } = await openWith(`${origin}/index.html`, file);
        const elapsed = await page.evaluate(() => document.body.dataset.elapsed);
        console.log(`page: ${name}: ${elapsed} ms from choosing the file to the map drawn`);
        if (file.endsWith("sample.d88")) {
            await page.setViewportSize({ width: 760, height: 1180 });
            await page.screenshot({ path: path.join(web, "..", "screenshot.png") });
        }
        await page.close();
    }
});
