// Prints figures for the page in Debian's chromium; asserts nothing. For the
// sample disk and a file of 64 images: the time from choosing the file to the
// verdict and the map drawn, the longest task on the page's main thread, the
// DOM nodes, and the time of one arrow key on the map; then the same at 4x
// CPU throttling; then two dumps of the 64-image file compared and merged.
// Also writes the page's screenshot, with a damaged disk and
// its bad sector inspected, as build-web/screenshot.png.
//
//   node web/bench/page.mjs   (after building build/ and build-web/)
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { chromium } from "playwright-core";

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const build = process.env.D88CUT_BUILD || path.join(top, "build");
const web = process.env.D88CUT_WEB || path.join(top, "build-web/web");
const scratch = mkdtempSync(path.join(tmpdir(), "d88-bench-"));
spawnSync(path.join(build, "tests/write_listing_fixtures"), [scratch, "--web"]);

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args: ["--no-sandbox"] });
const kRuns = 5;

// A page, ready, that records its longest main-thread task in self.longest.
async function openPage(throttle) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    if (throttle > 1) {
        const cdp = await page.context().newCDPSession(page);
        await cdp.send("Emulation.setCPUThrottlingRate", { rate: throttle });
    }
    await page.goto(pathToFileURL(path.join(web, "index.html")).href);
    await page.waitForFunction(() => document.body.dataset.state === "ready");
    await page.evaluate(() => {
        self.longest = 0;
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) self.longest = Math.max(self.longest, entry.duration);
        }).observe({ type: "longtask" });
    });
    return page;
}

async function measure(file, throttle) {
    const page = await openPage(throttle);
    const times = [];
    for (let i = 0; i < kRuns; ++i) {
        const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
        await page.setInputFiles("#file", file);
        await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, runs, { timeout: 120000 });
        times.push(Number(await page.evaluate(() => document.body.dataset.elapsed)));
    }
    await page.focus('#map [tabindex="0"]');
    const keys = [];
    for (let i = 0; i < 20; ++i) {
        keys.push(await page.evaluate((key) => {
            const started = performance.now();
            document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
            document.body.getBoundingClientRect(); // the layout the key caused
            return performance.now() - started;
        }, i % 2 ? "ArrowUp" : "ArrowDown"));
    }
    const nodes = await page.evaluate(() => document.getElementsByTagName("*").length);
    const longest = await page.evaluate(() => self.longest);
    await page.close();
    const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
    return { median: median(times), longest, nodes, key: median(keys) };
}

for (const throttle of [1, 4]) {
    for (const [name, file] of [["sample disk", path.join(top, "examples/sample.d88")],
                                ["64 images of 164 tracks", path.join(scratch, "many.d88")]]) {
        const m = await measure(file, throttle);
        console.log(`${name}${throttle > 1 ? `, CPU ${throttle}x slower` : ""}: ` +
            `${m.median.toFixed(1)} ms to the verdict and map (median of ${kRuns}); ` +
            `longest main-thread task ${m.longest.toFixed(0)} ms (0: none over 50 ms); ` +
            `${m.nodes} DOM nodes; arrow key ${m.key.toFixed(2)} ms`);
    }
}
// The renderers' largest memory while run() runs, in MB: the resident size,
// as ps tells it, and the private part of it (what Chromium's task manager
// calls a tab's memory footprint: without the browser's code, which every one
// of its processes shares). Sampled every 20 ms; the page and its worker live
// in one renderer.
async function rendererPeak(run) {
    const peak = { resident: 0, private: 0 };
    const sample = () => {
        const lines = execFileSync("ps", ["-eo", "pid=,rss=,args="], { encoding: "utf8" }).split("\n");
        for (const line of lines) {
            if (!line.includes("--type=renderer")) continue;
            const [pid, rss] = line.trim().split(/\s+/);
            peak.resident = Math.max(peak.resident, Number(rss) / 1024);
            try {
                const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
                const kb = (field) => Number((rollup.match(new RegExp(`^${field}:\\s+(\\d+)`, "m")) || [0, 0])[1]);
                peak.private = Math.max(peak.private, (kb("Private_Clean") + kb("Private_Dirty")) / 1024);
            } catch {
                // gone between ps and the read
            }
        }
    };
    const timer = setInterval(sample, 20);
    try {
        await run();
    } finally {
        clearInterval(timer);
    }
    sample();
    return peak;
}
const megabytes = (peak) => `${peak.resident.toFixed(0)} MB resident, ${peak.private.toFixed(0)} MB private`;

// The 64-image file chosen, and two dumps of it compared and merged: the
// renderer's peak memory (targets: under 200 MB for one, 400 MB for two).
{
    const many = path.join(scratch, "many.d88");
    const page = await openPage(1);
    console.log(`renderer memory, the page ready with no disk: ${megabytes(await rendererPeak(async () => {}))}`);
    const one = await rendererPeak(async () => {
        await page.setInputFiles("#file", many);
        await page.waitForFunction(() => Number(document.body.dataset.runs || 0) > 0, null, { timeout: 120000 });
    });
    await page.close();
    console.log(`renderer memory at its peak, one ${(readFileSync(many).length / 1e6).toFixed(0)} MB file: ${megabytes(one)}`);
}

// Two dumps of the 64-image file, a status byte apart: from choosing both to
// the table, the map's marks and the merged disk.
{
    const many = path.join(scratch, "many.d88");
    const other = path.join(scratch, "many-other.d88");
    const bytes = readFileSync(many);
    const size = bytes.readInt32LE(0x1C);
    const header = size * 10 + bytes.readInt32LE(size * 10 + 0x20 + 4 * 20);
    bytes[header + 8] = 0xB0;
    writeFileSync(other, bytes);
    const page = await openPage(1);
    const started = Date.now();
    const peak = await rendererPeak(async () => {
        await page.setInputFiles("#file", [many, other]);
        await page.waitForFunction(() => document.body.dataset.mergeExitCode !== undefined && document.body.dataset.state === "done",
                                   null, { timeout: 300000 });
    });
    const elapsed = Date.now() - started;
    console.log(`renderer memory at its peak, two dumps compared and merged: ${megabytes(peak)}`);
    const cut = Number(await page.evaluate(() => document.body.dataset.elapsed));
    console.log(`two dumps of ${(bytes.length / 1e6).toFixed(0)} MB: ${elapsed} ms from choosing them to the diff ` +
        `and the merge (the first one's cut and map: ${cut.toFixed(0)} ms of it); ` +
        `longest main-thread task ${(await page.evaluate(() => self.longest)).toFixed(0)} ms`);
    await page.close();
}

const page = await browser.newPage({ viewport: { width: 1100, height: 1400 } });
await page.goto(pathToFileURL(path.join(web, "index.html")).href);
await page.waitForFunction(() => document.body.dataset.state === "ready");
await page.setInputFiles("#file", path.join(scratch, "suspect.d88"));
await page.waitForFunction(() => document.body.dataset.state === "done");
// The map's rows get their cells as they come into view: the row first.
await page.locator('#map [aria-label^="track 9,"]').scrollIntoViewIfNeeded();
await page.click('#map [aria-label^="track 9,"] .cell[data-index="1"]');
await page.waitForSelector("#inspector .hex");
await page.evaluate(() => window.scrollTo(0, 0));
await page.screenshot({ path: path.join(web, "..", "screenshot.png") });
await browser.close();
rmSync(scratch, { recursive: true, force: true });
