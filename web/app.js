"use strict";
// The page: runs d88cut and d88ls --json, the programs' own code built for
// WebAssembly, on the chosen disk in a fresh in-memory folder, and shows what
// d88cut printed, the files it wrote, and a map of the disk drawn from the
// listing. Nothing leaves the page.
(() => {
    const $ = (id) => document.getElementById(id);
    // The words for the states that the listing gives each sector.
    const kStates = [
        ["ok", "read in full"],
        ["short", "shorter than its size code"],
        ["bad", "controller error"],
        ["deleted", "deleted data"],
        ["repeat", "repeated ID (a read gets the first)"],
        ["beyond", "past its track or the image"],
    ];
    let wasm = null;
    let blocks = [];
    let runs = 0;
    let events = []; // [stream, byte] as the programs write them
    let downloads = [];

    function status(text) {
        $("status").textContent = text;
    }

    function escapeHtml(text) {
        return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
    }

    function hex2(value) {
        return "0x" + value.toString(16).toUpperCase().padStart(2, "0");
    }

    // The console as the program wrote it, a line at a time; standard error
    // is Shift_JIS where it is not ASCII (the open-failure message).
    function consoleLines(written) {
        const lines = [];
        const pending = { out: [], err: [] };
        const decoders = { out: new TextDecoder("utf-8"), err: new TextDecoder("shift_jis") };
        const finish = (stream) => {
            lines.push({ stream, text: decoders[stream].decode(Uint8Array.from(pending[stream])) });
            pending[stream] = [];
        };
        for (const [stream, byte] of written) {
            if (byte === 10) finish(stream);
            else pending[stream].push(byte);
        }
        for (const stream of ["out", "err"]) if (pending[stream].length > 0) finish(stream);
        return lines;
    }

    function showConsole(lines) {
        $("console").innerHTML = lines
            .map((line) => `<span class="${line.stream}" data-stream="${line.stream}">` +
                 `${escapeHtml(line.text)}</span>`)
            .join("\n");
    }

    function showFiles(fs, dir) {
        for (const url of downloads) URL.revokeObjectURL(url);
        downloads = [];
        const order = blocks.map((block) => block.name);
        const names = fs.readdir(dir).filter((name) => name !== "." && name !== "..");
        names.sort((a, b) => order.indexOf(a) - order.indexOf(b));
        const list = $("files");
        list.textContent = "";
        if (names.length === 0) list.innerHTML = "<li>No file was written.</li>";
        for (const name of names) {
            const bytes = fs.readFile(`${dir}/${name}`);
            const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
            downloads.push(url);
            const item = document.createElement("li");
            const link = document.createElement("a");
            link.href = url;
            link.download = name;
            link.textContent = name;
            item.append(link, ` (${bytes.length} bytes)`);
            list.append(item);
        }
    }

    function sectorDetail(track, index, sector) {
        return `track ${track} sector ${index + 1}: ID ${sector.c},${sector.h},${sector.r},` +
            `${sector.n}; sector_count ${sector.sector_count}; density ${hex2(sector.density)}; ` +
            `deleted ${hex2(sector.deleted)}; status ${hex2(sector.status)}; ` +
            `data_size ${sector.data_size}; a read gets ${sector.read_size} bytes` +
            (sector.repeat ? " (the first copy's)" : "") +
            (sector.flags.length > 0 ? `; ${sector.flags.join(" ")}` : "");
    }

    // The block that each sector of image 0 gave bytes to, by where its data
    // lies in the file, as the block reports tell it.
    function blockMarks() {
        const marks = new Map();
        for (const block of blocks) {
            for (const sector of block.sectors) {
                if (sector.bytes > 0) marks.set(sector.data_offset, block.name);
            }
        }
        return marks;
    }

    function imageHtml(image, marks) {
        if (image.same_as !== undefined) {
            return `<p class="image-repeat">Image ${image.index} starts where image ` +
                `${image.same_as} does.</p>`;
        }
        const html = [`<section class="image" data-image="${image.index}">`];
        let name = image.name === undefined ? "" : image.name;
        if (image.name_hex) {
            const bytes = Uint8Array.from(image.name_hex.match(/../g), (h) => parseInt(h, 16));
            name = new TextDecoder("shift_jis").decode(bytes);
        }
        html.push(`<h3>Image ${image.index}: “${escapeHtml(name)}”` +
            (image.media === undefined ? "" :
             ` · media ${hex2(image.media)}${image.media_label ? " " + image.media_label : ""}` +
             ` · ${image.disk_size} bytes` + (image.write_protect ? " · write-protected" : "")) +
            `</h3>`);
        if (image.notes.length > 0) {
            html.push(`<ul class="notes">${image.notes.map((n) => `<li>${escapeHtml(n)}</li>`).join("")}</ul>`);
        }
        for (const track of image.tracks) {
            const first = track.sectors && track.sectors[0];
            const place = first ? ` · ${first.c}/${first.h}` : "";
            html.push(`<div class="track" data-track="${track.track}"><span class="label">` +
                `track ${track.track}${place}</span>`);
            if (track.same_as !== undefined) {
                html.push(`<span class="same">same as track ${track.same_as}</span></div>`);
                continue;
            }
            html.push(`<span class="cells" role="row">`);
            track.sectors.forEach((sector, index) => {
                const block = marks ? marks.get(sector.data_offset) : undefined;
                const outline = block ? ` block-${blocks.findIndex((b) => b.name === block)}` : "";
                html.push(`<span class="cell${outline}" role="gridcell" tabindex="-1" data-track="${track.track}" ` +
                    `data-index="${index}" data-state="${sector.state}"` +
                    (block ? ` data-block="${block}"` : "") +
                    ` title="${escapeHtml(sectorDetail(track.track, index, sector) +
                                          (block ? ` · ${block}` : ""))}">${sector.r}</span>`);
            });
            if (track.more) html.push(`<span class="same">and more</span>`);
            if (track.walks_into !== null) {
                html.push(`<span class="same">a read walks on into track ${track.walks_into}</span>`);
            }
            html.push(`</span></div>`);
        }
        html.push(`</section>`);
        return html.join("");
    }

    function showMap(listing) {
        const html = [];
        const marks = blockMarks();
        listing.images.forEach((image, i) => html.push(imageHtml(image, i === 0 ? marks : null)));
        if (listing.images.length === 0) html.push("<p>The file holds no disk image.</p>");
        for (const note of listing.notes) html.push(`<p class="notes">${escapeHtml(note)}</p>`);
        const map = $("map");
        map.setAttribute("role", "grid");
        map.setAttribute("aria-label", "Sectors of each track");
        map.innerHTML = html.join("");
        const first = map.querySelector(".cell");
        if (first) first.tabIndex = 0;
    }

    function showLegend() {
        const items = kStates.map(([state, words]) =>
            `<span><i class="swatch ${state}"></i>${escapeHtml(words)}</span>`);
        blocks.forEach((block, i) =>
            items.push(`<span><i class="swatch block block-${i}"></i>${escapeHtml(block.name)}</span>`));
        $("legend").innerHTML = items.join("");
    }

    function run(bytes) {
        const fs = wasm.FS;
        const n = ++runs;
        const dir = `/run${n}`;
        const disk = `/disk${n}.d88`;
        const listing = `/listing${n}.json`;
        const report = `/report${n}.json`;
        fs.mkdir(dir);
        fs.writeFile(disk, bytes);
        fs.chdir(dir);
        events = [];
        const exitCode = wasm.ccall("WebCut", "number", ["string", "string"], [disk, report]);
        if (exitCode < 0) throw new Error("the blocks' report could not be written");
        const lines = consoleLines(events);
        blocks = JSON.parse(new TextDecoder().decode(fs.readFile(report)));
        fs.unlink(report);
        wasm.ccall("WebList", "number", ["string", "string"], [disk, listing]);
        const json = new TextDecoder().decode(fs.readFile(listing));
        fs.unlink(listing);
        fs.unlink(disk);
        return { exitCode, lines, dir, listing: JSON.parse(json) };
    }

    async function choose(file) {
        if (!wasm || !file) return;
        const started = performance.now();
        document.body.dataset.state = "working";
        status(`Reading ${file.name}…`);
        const bytes = new Uint8Array(await file.arrayBuffer());
        const result = run(bytes);
        showConsole(result.lines);
        showFiles(wasm.FS, result.dir);
        showMap(result.listing);
        showLegend();
        $("result").hidden = false;
        // Counted once the browser has laid out and painted the map.
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
        const elapsed = performance.now() - started;
        document.body.dataset.elapsed = elapsed.toFixed(1);
        document.body.dataset.exitCode = result.exitCode;
        document.body.dataset.state = "done";
        status(`${file.name}: d88cut ended with status ${result.exitCode}; ` +
            `map drawn in ${Math.round(elapsed)} ms.`);
    }

    // Arrow keys move between sectors: one tab stop for the whole map.
    function moveFocus(event) {
        const cell = event.target.closest(".cell");
        if (!cell) return;
        const cells = Array.from($("map").querySelectorAll(".cell"));
        const rows = Array.from($("map").querySelectorAll(".cells"));
        let next = null;
        const row = cell.parentElement;
        const rowIndex = rows.indexOf(row);
        const column = Array.from(row.children).indexOf(cell);
        const inRow = (r) => {
            const targets = rows[r] ? rows[r].querySelectorAll(".cell") : [];
            return targets.length > 0 ? targets[Math.min(column, targets.length - 1)] : null;
        };
        switch (event.key) {
            case "ArrowRight": next = cells[cells.indexOf(cell) + 1]; break;
            case "ArrowLeft": next = cells[cells.indexOf(cell) - 1]; break;
            case "ArrowDown": next = inRow(rowIndex + 1); break;
            case "ArrowUp": next = inRow(rowIndex - 1); break;
            case "Home": next = cells[0]; break;
            case "End": next = cells[cells.length - 1]; break;
            default: return;
        }
        event.preventDefault();
        if (!next) return;
        cell.tabIndex = -1;
        next.tabIndex = 0;
        next.focus();
    }

    function showDetail(event) {
        const cell = event.target.closest && event.target.closest(".cell");
        if (cell) $("detail").textContent = cell.title;
    }

    function setUp() {
        const drop = $("drop");
        $("file").addEventListener("change", (event) => choose(event.target.files[0]));
        drop.addEventListener("dragover", (event) => {
            event.preventDefault();
            drop.classList.add("over");
        });
        drop.addEventListener("dragleave", () => drop.classList.remove("over"));
        drop.addEventListener("drop", (event) => {
            event.preventDefault();
            drop.classList.remove("over");
            choose(event.dataTransfer.files[0]);
        });
        $("map").addEventListener("keydown", moveFocus);
        $("map").addEventListener("focusin", showDetail);
        $("map").addEventListener("mouseover", showDetail);
    }

    setUp();
    createD88Module({
        preRun: [(module) => module.FS.init(null,
            (byte) => { if (byte !== null) events.push(["out", byte]); },
            (byte) => { if (byte !== null) events.push(["err", byte]); })],
    }).then((module) => {
        wasm = module;
        showLegend();
        document.body.dataset.state = "ready";
        status("Ready: choose a D88 file.");
    }, (error) => status(`The page could not start: ${error}`));
})();
