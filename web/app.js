"use strict";
// The page: hands the chosen disk to the worker, which runs d88cut, d88ls and
// d88put, the programs' own code built for WebAssembly, and shows what they
// tell: the verdict of each block, the files, the console, and a map of the
// disk. Every fact about the disk comes from them; the page only draws it.
(() => {
    const $ = (id) => document.getElementById(id);
    // The words for the states that the listing gives each sector; the
    // stylesheet gives each its mark as well as its colour.
    const kStates = {
        ok: "read in full",
        short: "shorter than its size code",
        bad: "controller error",
        deleted: "deleted data",
        repeat: "repeated ID (a read gets the first)",
        beyond: "past its track or the image",
    };
    const kRowsAhead = "300px";
    const kDiskExtension = /\.(d88|d77|d68|d98|88d|d8u|1dd)$/i;
    // What the worker may be busy with for long: a newer choice stops it.
    const kLongRuns = ["cut", "put", "conv", "dumps", "read"];

    let worker = null;
    let nextId = 1;
    let current = null; // the run the page waits for: { id, resolve, reject }
    let shown = null; // what the last finished cut gave, with its file
    let downloads = [];

    function setState(state) {
        document.body.dataset.state = state;
    }

    function status(text) {
        $("status").textContent = text;
    }

    function element(tag, attributes, ...children) {
        const node = document.createElement(tag);
        for (const [name, value] of Object.entries(attributes || {})) {
            if (value !== undefined && value !== null) node.setAttribute(name, value);
        }
        node.append(...children);
        return node;
    }

    function download(name, bytes) {
        const blob = new Blob([bytes], { type: "application/octet-stream" });
        const url = URL.createObjectURL(blob);
        downloads.push(url);
        const link = element("a", { href: url, download: name }, name);
        link.blob = blob;
        return link;
    }

    // ---- The worker -------------------------------------------------------

    function startWorker() {
        const source = `(${self.d88Worker.toString()})();`;
        const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
        worker = new Worker(url);
        URL.revokeObjectURL(url);
        worker.onmessage = (event) => answered(event.data);
        worker.onerror = (event) => {
            event.preventDefault();
            failed(`the page's worker stopped: ${event.message || "unknown error"}`);
        };
    }

    function answered(message) {
        if (message.type === "ready") {
            if (document.body.dataset.state === "loading") {
                setState("ready");
                status("Ready: choose a D88 file, or drop one on the page.");
            }
            return;
        }
        if (!current || message.id !== current.id) {
            // A disk given back to a fresh worker (id 0) says nothing unless it
            // fails: then it is shown no more, and nothing acts on it.
            if (message.id === 0 && message.type === "failed") {
                if (!shown) failed(message.reason);
                else {
                    status(`The disk shown, ${shown.file.name}, can no longer be read: ${message.reason}. ` +
                           "Choose it again, or another.");
                    shown = null;
                    map = null;
                    $("result").hidden = true;
                    setState("done");
                }
            }
            return; // a run that a newer one overtook
        }
        if (message.type === "progress") {
            $("progress").hidden = false;
            $("progress").value = message.total > 0 ? message.done / message.total : 1;
            return;
        }
        const waiting = current;
        current = null;
        if (message.type === "failed") waiting.reject(new Error(message.reason));
        else waiting.resolve(message);
    }

    function failed(reason) {
        const waiting = current;
        current = null;
        if (waiting) waiting.reject(new Error(reason));
        else {
            setState("failed");
            status(`The page could not go on: ${reason}`);
        }
    }

    // Drops the run the page waits for. A cut or a put still busy in the
    // worker is stopped with the worker; the disk the page shows is then given
    // to a fresh one again, so that everything on it still works.
    function dropCurrent(reason) {
        const dropped = current;
        current = null;
        dropped.reject(new Error(reason));
        if (!kLongRuns.includes(dropped.type)) return;
        worker.terminate();
        startWorker();
        restoreShown();
    }

    function restoreShown() {
        if (shown) worker.postMessage({ type: "cut", id: 0, file: shown.file });
    }

    // Sends message to the worker, dropping a run that still waits.
    function ask(message) {
        if (current) dropCurrent("overtaken");
        const id = nextId++;
        return new Promise((resolve, reject) => {
            current = { id, type: message.type, resolve, reject };
            worker.postMessage({ ...message, id });
        });
    }

    function cancel() {
        if (current) dropCurrent("cancelled");
    }

    // ---- Choosing a disk ---------------------------------------------------

    function busy(text) {
        setState("working");
        status(text);
        $("progress").hidden = true;
        $("progress").value = 0;
        $("cancel").hidden = false;
    }

    function idle() {
        $("progress").hidden = true;
        $("cancel").hidden = true;
    }

    async function choose(file) {
        const started = performance.now();
        busy(`Reading ${file.name}…`);
        let result;
        try {
            result = await ask({ type: "cut", file });
        } catch (error) {
            if (error.message === "overtaken") return;
            idle();
            setState(error.message === "cancelled" ? "cancelled" : "failed");
            if (error.message !== "cancelled") restoreShown(); // the worker may hold half of the failed one
            const stays = shown ? ` The disk shown, ${shown.file.name}, stays.` : "";
            status((error.message === "cancelled" ? `Stopped reading ${file.name}.`
                : `${file.name} could not be read: ${error.message}.`) + stays);
            return;
        }
        idle();
        if (diskMessage(result.listing, 0)) {
            // Not a disk: said in one line, and nothing acts on it; the one
            // shown, if any, stays, in the worker too.
            restoreShown();
            setState("done");
            const stays = shown ? ` The disk shown, ${shown.file.name}, stays.` : "";
            if (!shown) $("result").hidden = true;
            const block = shown ? ` Nor is it a block of this disk (${blockNames().join(", ")}).` : "";
            status(`${file.name} is no D88 disk image. ${diskMessage(result.listing, 0)}${block}${stays}`);
            offerReading(file);
            return;
        }
        withdrawOffer();
        const drawn = { ...result, file };
        shown = drawn;
        showResult(drawn);
        // The map in a task of its own, so that no one task holds the page up.
        await new Promise((resolve) => setTimeout(resolve));
        if (shown !== drawn) return;
        showImages(drawn);
        // Counted once the browser has laid out and painted the map.
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
        const elapsed = performance.now() - started;
        document.body.dataset.elapsed = elapsed.toFixed(1);
        document.body.dataset.exitCode = result.exitCode;
        document.body.dataset.runs = Number(document.body.dataset.runs || 0) + 1;
        setState("done");
        const verdict = diskMessage(result.listing, 0) || `${verdictLines(result).join("; ")}.`;
        status((result.exitCode === 0 ? `${file.name}: read in ${Math.round(elapsed)} ms. `
            : `${file.name}: d88cut ended with exit status ${result.exitCode}. `) + verdict);
    }

    // A file that is no D88 image may be one d88conv reads (IMD, HFE, a raw
    // image): its own reading decides, and what it makes is shown as a disk.
    function offerReading(file) {
        const offer = $("offer");
        offer.textContent = "";
        const button = element("button", { type: "button", id: "read-other" }, `Read ${file.name} with d88conv`);
        button.addEventListener("click", () => readOther(file));
        offer.append(button, " if it is an IMD, HFE or raw sector image.");
        offer.hidden = false;
    }

    function withdrawOffer() {
        $("offer").hidden = true;
        $("offer").textContent = "";
    }

    async function readOther(file) {
        const dot = file.name.lastIndexOf(".");
        const name = `${dot > 0 ? file.name.slice(0, dot) : file.name}.d88`;
        busy(`d88conv is reading ${file.name}…`);
        let result;
        try {
            result = await ask({ type: "read", file, outName: name });
        } catch (error) {
            if (error.message === "overtaken") return;
            idle();
            setState("done");
            restoreShown();
            status(error.message === "cancelled" ? "Stopped." : `${file.name} could not be read: ${error.message}`);
            return;
        }
        idle();
        if (result.bytes) {
            withdrawOffer();
            await choose(new File([result.bytes], name));
            return;
        }
        restoreShown();
        setState("done");
        const said = result.lines.map((line) => line.text).join(" ");
        $("offer").textContent = said || `d88conv read nothing (exit status ${result.exitCode}).`;
        status(`d88conv could not read ${file.name} as a disk image.`);
    }

    // A drop or a choice of one disk, or of edited blocks once a disk is read.
    function chosen(files, items) {
        const folder = items && Array.from(items).some((item) =>
            item.webkitGetAsEntry && item.webkitGetAsEntry() && item.webkitGetAsEntry().isDirectory);
        if (folder) {
            status("That is a folder: drop or choose one disk image file.");
            return;
        }
        if (files.length === 0) return;
        if (shown && Array.from(files).every((file) => blockOf(file.name))) {
            putBack(Array.from(files));
            return;
        }
        if (files.length > 1) {
            compareDumps(Array.from(files));
            return;
        }
        choose(files[0]);
    }

    // ---- What the cut gave -------------------------------------------------

    function showResult(result) {
        for (const url of downloads) URL.revokeObjectURL(url);
        downloads = [];
        $("verdict-heading").textContent = `Verdict: ${result.file.name}`;
        showVerdict(result);
        showFiles(result);
        showConsole($("console"), result.lines);
        $("put-console").hidden = true;
        $("put-result").textContent = "";
        withdrawConversion();
        $("copy-status").textContent = "";
        $("dumps").hidden = true;
        dumpMarks = null;
        $("image").textContent = "";
        $("map").textContent = "";
        $("legend").textContent = "";
        $("result").hidden = false;
    }

    function verdictLines(result) {
        return result.report.map((block) => `${block.name}: ${block.badge}`);
    }

    function badge(block) {
        return element("span", { class: "badge", "data-outcome": block.outcome,
                                 "data-suspect": block.suspect > 0 ? "" : null }, block.badge);
    }

    function showVerdict(result) {
        const list = $("verdict");
        list.textContent = "";
        for (const block of result.report) {
            list.append(element("li", { "data-block": block.name, "data-outcome": block.outcome },
                                element("strong", {}, block.name), ": ", badge(block)));
        }
        const message = diskMessage(result.listing, 0);
        if (message) list.append(element("li", { class: "disk-message" }, message));
        if (result.exitCode !== 0) {
            list.append(element("li", {}, `d88cut ended with exit status ${result.exitCode}.`));
        }
    }

    function showFiles(result) {
        const list = $("files");
        list.textContent = "";
        const byName = new Map(result.files.map((file) => [file.name, file.bytes]));
        for (const block of result.report) {
            const bytes = byName.get(block.name);
            const item = element("li", { "data-block": block.name });
            if (bytes) {
                const view = element("button", { type: "button" }, "Show bytes");
                view.addEventListener("click", () => inspectFile(block, bytes));
                item.append(download(block.name, bytes), ` (${bytes.length} bytes) `, badge(block),
                            " ", view);
            } else {
                item.append(element("strong", {}, block.name), " (no file) ", badge(block));
            }
            list.append(item);
        }
    }

    function showConsole(pre, lines) {
        pre.textContent = "";
        lines.forEach((line, i) => {
            if (i > 0) pre.append("\n");
            pre.append(element("span", { class: line.stream, "data-stream": line.stream }, line.text));
        });
        if (lines.length === 0) pre.append(element("span", { class: "quiet" }, "(nothing printed)"));
    }

    // Plain words for a file with no image, or an image whose header no D88
    // dump would have; null when there is a map to draw.
    function diskMessage(listing, index) {
        if (listing.images.length === 0) {
            const why = listing.notes.length > 0 ? ` (${listing.notes.join("; ")})` : "";
            return `This file holds no D88 disk image${why}.`;
        }
        const image = listing.images[index];
        if (image.same_as !== undefined || image.plausible) return null;
        return `Image ${index} does not look like a D88 disk image: ${image.notes.join("; ")}. ` +
            "The file is most likely no disk image, or not one of this kind.";
    }

    function blockNames() {
        return shown ? shown.report.map((block) => block.name) : [];
    }

    // The block a file's name names, as people and browsers save one: PROG,
    // mus00, PROG (1), PROG(2).bin; null for any other name, and for a disk's.
    function blockOf(name) {
        if (kDiskExtension.test(name)) return null;
        const bare = name.replace(/\.[^.]*$/, "").replace(/\s*\(\d+\)$/, "").toUpperCase();
        return blockNames().find((block) => block === bare) || null;
    }

    // ---- The map -----------------------------------------------------------

    let map = null; // the image drawn: { rows, observer, focus: [row, column] }

    function imageName(image) {
        let name = image.name === undefined ? "" : image.name;
        if (image.name_hex) {
            const bytes = Uint8Array.from(image.name_hex.match(/../g) || [], (h) => parseInt(h, 16));
            name = new TextDecoder("shift_jis").decode(bytes);
        }
        return name;
    }

    function hex2(value) {
        return "0x" + value.toString(16).toUpperCase().padStart(2, "0");
    }

    function showImages(result) {
        const select = $("image");
        select.textContent = "";
        result.listing.images.forEach((image) => {
            const words = image.same_as !== undefined ? `starts where image ${image.same_as} does`
                : `“${imageName(image)}”`;
            select.append(element("option", { value: image.index }, `Image ${image.index}: ${words}`));
        });
        $("image-choice").hidden = result.listing.images.length < 2;
        showImage(result, 0, result.tracks);
    }

    async function pickImage(index) {
        const result = shown;
        if (!result || (current && kLongRuns.includes(current.type))) return;
        let answer;
        try {
            answer = await ask({ type: "image", index });
        } catch (error) {
            if (error.message !== "overtaken") status(`Image ${index} could not be shown: ${error.message}`);
            return;
        }
        if (shown === result) showImage(result, index, answer.tracks);
    }

    // The blocks' sectors of image 0, by where their data lies in the file,
    // and the ones they did not find, by track: as the block reports tell it.
    function blockSectors(report) {
        const read = new Map();
        const missing = new Map();
        report.forEach((block, b) => {
            for (const sector of block.sectors) {
                if (sector.bytes > 0) read.set(sector.data_offset, { block, b, sector });
                if (!sector.found) {
                    if (!missing.has(sector.track)) missing.set(sector.track, []);
                    missing.get(sector.track).push({ block, b, sector });
                }
            }
        });
        return { read, missing };
    }

    function showImage(result, index, tracks) {
        if (map) map.observer.disconnect();
        map = null;
        clearFiles();
        clearInspector();
        withdrawConversion();
        $("goto-status").textContent = "";
        const image = result.listing.images[index];
        const grid = $("map");
        grid.textContent = "";
        grid.removeAttribute("role");
        const message = diskMessage(result.listing, index);
        $("disk-message").hidden = !message;
        $("disk-message").textContent = message || "";
        showImageFacts(image, result.listing);
        $("wrong-area").hidden = true;
        $("goto").hidden = true;
        $("skip-to-map").hidden = true;
        if (message || image.same_as !== undefined) {
            $("legend").textContent = "";
            $("map-area").hidden = true;
            return;
        }
        $("map-area").hidden = false;
        const blocks = index === 0 ? blockSectors(result.report) : { read: new Map(), missing: new Map() };
        const rows = mapRows(tracks, blocks);
        grid.setAttribute("role", "grid");
        grid.setAttribute("aria-label", `Sectors of image ${index}, a row for each track`);
        grid.setAttribute("aria-rowcount", rows.length);
        const observer = new IntersectionObserver((entries) => {
            for (const entry of entries) if (entry.isIntersecting) fillRow(rows[entry.target.rowNumber]);
        }, { rootMargin: `${kRowsAhead} 0px` });
        rows.forEach((row, i) => {
            row.element = rowElement(row, i);
            row.element.rowNumber = i;
            grid.append(row.element);
            observer.observe(row.element);
        });
        map = { rows, observer, focus: null, image: index };
        const first = rows.findIndex((row) => row.items.length > 0);
        if (first >= 0) {
            fillRow(rows[first]);
            rows[first].cells[0].tabIndex = 0;
            map.focus = [first, 0];
        }
        showLegend(rows, result.report);
        showWrong(rows);
        markDifferences();
        $("goto").hidden = false;
        $("skip-to-map").hidden = false;
        listFiles(index);
    }

    const kMostWrong = 200;

    // Each sector the listing does not call ok, and each a block missed, as a
    // link to its cell; the words are the cell's own.
    function showWrong(rows) {
        const list = $("wrong");
        list.textContent = "";
        let found = 0;
        rows.forEach((row, r) => row.items.forEach((item, c) => {
            if (item.kind === "sector" && item.sector.state === "ok") return;
            if (++found > kMostWrong) return;
            const link = element("a", { href: "#map" }, `track ${row.track}: ${cellName(item)}`);
            link.addEventListener("click", (event) => {
                event.preventDefault();
                focusCell(r, c);
                inspect(r, c);
            });
            list.append(element("li", {}, link));
        }));
        if (found > kMostWrong) list.append(element("li", {}, `and ${found - kMostWrong} more`));
        $("wrong-area").hidden = found === 0;
    }

    // "Go to track, sector": the first cell of that track with that sector number.
    function goTo(event) {
        event.preventDefault();
        if (!map) return;
        const track = Number($("goto-track").value);
        const number = Number($("goto-sector").value);
        const r = map.rows.findIndex((row) => row.track === track);
        const c = r < 0 ? -1 : map.rows[r].items.findIndex((item) =>
            (item.kind === "missing" ? item.missing.sector.r : item.sector.r) === number);
        if (c < 0) {
            $("goto-status").textContent = `Track ${track} shows no sector ${number}.`;
            return;
        }
        $("goto-status").textContent = "";
        focusCell(r, c);
        inspect(r, c);
    }

    function showImageFacts(image, listing) {
        const facts = $("image-facts");
        facts.textContent = "";
        if (!image) return;
        if (image.same_as !== undefined) {
            facts.append(element("p", {}, `Image ${image.index} starts where image ${image.same_as} does.`));
            return;
        }
        if (image.media !== undefined && image.plausible) {
            facts.append(element("p", { class: "facts" },
                `Image ${image.index}: “${imageName(image)}” · media ${hex2(image.media)}` +
                (image.media_label ? ` ${image.media_label}` : "") + ` · ${image.disk_size} bytes` +
                (image.write_protect ? " · write-protected" : "")));
        }
        const notes = image.plausible ? image.notes.concat(listing.notes) : listing.notes;
        if (notes.length > 0) facts.append(element("ul", { class: "notes" }, ...notes.map((n) => element("li", {}, n))));
    }

    // A row for each listed track, and one for each track where a block found
    // nothing that the listing does not show; each row's items are its
    // sectors, then the sectors that blocks missed there.
    function mapRows(tracks, blocks) {
        const rows = [];
        const listed = new Set();
        for (const track of tracks) {
            listed.add(track.track);
            const first = track.sectors && track.sectors[0];
            const row = { track: track.track, place: first ? [first.c, first.h] : null, items: [], notes: [] };
            if (track.same_as !== undefined) row.notes.push(`same as track ${track.same_as}`);
            else {
                track.sectors.forEach((sector, index) =>
                    row.items.push({ kind: "sector", index, sector, read: blocks.read.get(sector.data_offset) }));
                if (track.more) row.notes.push("and more");
                if (track.walks_into !== null) row.notes.push(`a read walks on into track ${track.walks_into}`);
            }
            for (const missing of blocks.missing.get(track.track) || []) placeMissing(row.items, missing);
            rows.push(row);
        }
        for (const [track, missed] of blocks.missing) {
            if (listed.has(track)) continue;
            const row = { track, place: null, items: missed.map((missing) => ({ kind: "missing", missing })),
                          notes: ["not in the image"] };
            const at = rows.findIndex((r) => r.track > track);
            rows.splice(at < 0 ? rows.length : at, 0, row);
        }
        return rows;
    }

    // A sector a block missed stands after the last sector of the row whose
    // number is below its own: in ID order among the track's sectors.
    function placeMissing(items, missing) {
        const number = (item) => (item.kind === "missing" ? item.missing.sector.r : item.sector.r);
        let at = 0;
        items.forEach((item, i) => { if (number(item) < missing.sector.r) at = i + 1; });
        items.splice(at, 0, { kind: "missing", missing });
    }

    function rowName(row) {
        return row.place ? `track ${row.track}, cylinder ${row.place[0]}, head ${row.place[1]}`
            : `track ${row.track}`;
    }

    function rowElement(row, i) {
        const node = element("div", { class: "track", role: "row", "aria-rowindex": i + 1, "aria-label": rowName(row) });
        node.append(element("span", { class: "label", role: "rowheader" },
                            `track ${row.track}` + (row.place ? ` · ${row.place[0]}/${row.place[1]}` : "")));
        row.cells = null;
        return node;
    }

    function cellName(item) {
        if (item.kind === "missing") {
            const s = item.missing.sector;
            return `sector ${s.r} missing: ${item.missing.block.name} asked for ${s.c},${s.h},${s.r},${s.n}`;
        }
        const words = kStates[item.sector.state];
        return `sector ${item.sector.r}, ${item.sector.state}: ${words}` +
            (item.read ? `, read into ${item.read.block.name}` : "") +
            (item.diff ? item.diff.map((d) => `, ${kDiffClasses[d.kind] || d.kind} against ${d.b}`).join("") : "") +
            (item.inFile ? `, holds ${item.inFile}` : "");
    }

    function cellElement(item) {
        const attributes = { class: "cell", role: "gridcell", tabindex: -1, "aria-label": cellName(item) };
        if (item.kind === "missing") {
            const { block, b, sector } = item.missing;
            return element("span", { ...attributes, class: `cell missing block-${b}`, "data-block": block.name,
                                     "data-tag": blockTag(block), "data-missing": "" }, String(sector.r));
        }
        const node = element("span", { ...attributes, "data-state": item.sector.state, "data-index": item.index,
                                       "data-diff": item.diff ? item.diff[0].kind : null,
                                       "data-file": item.inFile ? "" : null }, String(item.sector.r));
        if (item.read) {
            node.classList.add(`block-${item.read.b}`);
            node.dataset.block = item.read.block.name;
            node.dataset.tag = blockTag(item.read.block);
        }
        return node;
    }

    // PROG's mark is P, MUS02's is 2.
    function blockTag(block) {
        return /\d$/.test(block.name) ? block.name.slice(-1) : block.name.charAt(0);
    }

    function fillRow(row) {
        if (row.cells) return;
        row.cells = row.items.map(cellElement);
        row.cells.forEach((cell, c) => { cell.place = [row.element.rowNumber, c]; });
        row.element.append(...row.cells);
        for (const note of row.notes) row.element.append(element("span", { class: "same", role: "gridcell" }, note));
        if (row.items.length === 0 && row.notes.length === 0) {
            row.element.append(element("span", { class: "same", role: "gridcell" }, "no sectors"));
        }
    }

    function showLegend(rows, report) {
        const states = new Set();
        const read = new Set();
        const missed = new Set();
        for (const row of rows) {
            for (const item of row.items) {
                if (item.kind === "missing") missed.add(item.missing.b);
                else {
                    states.add(item.sector.state);
                    if (item.read) read.add(item.read.b);
                }
            }
        }
        const legend = $("legend");
        legend.textContent = "";
        const swatch = (attributes) => element("span", { class: "cell swatch", "aria-hidden": "true", ...attributes }, "1");
        for (const [state, words] of Object.entries(kStates)) {
            if (states.has(state)) legend.append(element("li", {}, swatch({ "data-state": state }), ` ${words}`));
        }
        report.forEach((block, b) => {
            const tag = blockTag(block);
            if (read.has(b)) {
                legend.append(element("li", {}, swatch({ class: `cell swatch block-${b}`, "data-block": block.name, "data-tag": tag }),
                                      ` read into ${block.name}`));
            }
            if (missed.has(b)) {
                legend.append(element("li", {}, swatch({ class: `cell swatch missing block-${b}`, "data-missing": "", "data-tag": tag }),
                                      ` ${block.name} asked for it: not found`));
            }
        });
    }

    // ---- Moving through the map and looking at a sector --------------------

    function cellAt(r, c) {
        const row = map.rows[r];
        fillRow(row);
        return row.cells[c];
    }

    function focusCell(r, c) {
        if (map.focus) {
            const [fr, fc] = map.focus;
            cellAt(fr, fc).tabIndex = -1;
        }
        map.focus = [r, c];
        const cell = cellAt(r, c);
        cell.tabIndex = 0;
        cell.focus();
        // Rows filled as the view moves can push the cell on: follow it.
        requestAnimationFrame(() => cell.scrollIntoView({ block: "nearest" }));
    }

    // The row with items nearest to r in direction step, or -1.
    function rowWithItems(r, step) {
        for (let i = r + step; i >= 0 && i < map.rows.length; i += step) {
            if (map.rows[i].items.length > 0) return i;
        }
        return -1;
    }

    const kPageRows = 10;

    function moveFocus(event) {
        if (!map || !map.focus || !event.target.closest(".cell")) return;
        const [r, c] = map.focus;
        const last = (row) => map.rows[row].items.length - 1;
        let next = null;
        const vertical = (step, times) => {
            let row = r;
            for (let i = 0; i < times; ++i) {
                const found = rowWithItems(row, step);
                if (found < 0) break;
                row = found;
            }
            return row === r ? null : [row, Math.min(c, last(row))];
        };
        switch (event.key) {
            case "ArrowRight": next = c < last(r) ? [r, c + 1] : null; break;
            case "ArrowLeft": next = c > 0 ? [r, c - 1] : null; break;
            case "ArrowDown": next = vertical(1, 1); break;
            case "ArrowUp": next = vertical(-1, 1); break;
            case "PageDown": next = vertical(1, kPageRows); break;
            case "PageUp": next = vertical(-1, kPageRows); break;
            case "Home": next = event.ctrlKey ? [rowWithItems(-1, 1), 0] : [r, 0]; break;
            case "End": {
                const row = event.ctrlKey ? rowWithItems(map.rows.length, -1) : r;
                next = [row, last(row)];
                break;
            }
            case "Enter":
            case " ":
                event.preventDefault();
                inspect(r, c);
                return;
            default: return;
        }
        event.preventDefault();
        if (next) focusCell(next[0], next[1]);
    }

    function clicked(event) {
        const cell = event.target.closest(".cell");
        if (!cell || !map || !cell.place) return;
        focusCell(cell.place[0], cell.place[1]);
        inspect(cell.place[0], cell.place[1]);
    }

    // However a cell got the focus (a click, a screen reader, a script), the
    // one tab stop and the keys follow it.
    function focused(event) {
        const cell = event.target.closest(".cell");
        if (!cell || !map || !cell.place || !map.focus) return;
        const [r, c] = map.focus;
        if (r === cell.place[0] && c === cell.place[1]) return;
        cellAt(r, c).tabIndex = -1;
        map.focus = cell.place.slice();
        cell.tabIndex = 0;
    }

    // Escape stops a read, or else closes what the inspector shows and goes
    // back to the map.
    function escaped(event) {
        if (event.key !== "Escape") return;
        if (current && kLongRuns.includes(current.type)) {
            cancel();
            return;
        }
        if (!inspecting) return;
        const back = opener;
        clearInspector();
        if (back && back.isConnected) back.focus();
        else if (map && map.focus) cellAt(map.focus[0], map.focus[1]).focus();
    }

    let inspecting = false;
    let opener = null; // what had the focus when the inspector was opened

    function clearInspector() {
        inspecting = false;
        opener = null;
        $("inspector-heading").textContent = "Sector";
        $("inspector-body").textContent = "";
        $("inspector-body").append(element("p", {}, "Click a sector, or move to it with the arrow keys and press Enter, " +
                                                   "to see its header and its bytes."));
    }

    async function inspect(r, c) {
        opener = document.activeElement;
        inspecting = true;
        const row = map.rows[r];
        const item = row.items[c];
        const body = $("inspector-body");
        body.textContent = "";
        if (item.kind === "missing") {
            const { block, sector } = item.missing;
            $("inspector-heading").textContent = `Sector ${sector.c},${sector.h},${sector.r},${sector.n} of track ${sector.track}`;
            body.append(element("p", {}, `${block.name} asked for this sector, and the track holds none with its ID: ` +
                                         `${block.name}: ${block.badge}.`));
            return;
        }
        const { sector, index } = item;
        $("inspector-heading").textContent = `Sector ${sector.c},${sector.h},${sector.r},${sector.n} of ${rowName(row)}`;
        body.append(element("p", {}, `State: ${sector.state}, ${kStates[sector.state]}.`));
        const into = item.read && item.read.sector.file_from !== null
            ? `: ${range(item.read.block, item.read.sector.file_from, item.read.sector.file_to)}` : "";
        body.append(element("p", {}, item.read ? `Read into ${item.read.block.name} (${item.read.sector.bytes} bytes)${into}.`
            : "Read into no block."));
        for (const line of differenceWords(item, row)) body.append(element("p", { class: "difference" }, line));
        if (current && kLongRuns.includes(current.type)) return; // the worker is busy with a newer disk
        const image = map.image;
        let answer;
        try {
            answer = await ask({ type: "sector", image, track: row.track, index });
        } catch (error) {
            if (error.message !== "overtaken") body.append(element("p", {}, `Its bytes could not be read: ${error.message}`));
            return;
        }
        if (!map || map.image !== image || map.rows[r] !== row) return;
        body.append(element("ul", { class: "words" }, ...answer.words.map((line) => element("li", {}, line))));
        body.append(hexView(answer.bytes, `The ${answer.bytes.length} bytes of its data in the file`));
        for (const d of item.diff || []) {
            if (!d.other) continue;
            const other = new Uint8Array(await d.file.slice(d.other.data_offset, d.other.data_offset + d.other.held_size).arrayBuffer());
            if (!map || map.image !== image || map.rows[r] !== row) return;
            body.append(copiesView(answer.bytes, other, d.b));
        }
    }

    function inspectFile(block, bytes) {
        opener = document.activeElement;
        inspecting = true;
        $("inspector-heading").textContent = `${block.name}, the file`;
        const body = $("inspector-body");
        body.textContent = "";
        body.append(element("p", {}, `${block.name}: ${block.badge}.`));
        body.append(element("p", {}, `Its ${bytes.length} bytes, sector by sector:`), ...fileViews(block, bytes));
        $("inspector").scrollIntoView({ block: "nearest" });
        $("inspector-heading").focus();
    }

    // Bytes as hex and as text: ASCII, JIS X 0201 katakana for 0xA1 to 0xDF,
    // which the machines these disks are for print as half-width kana, and
    // Shift_JIS pairs as the browser decodes them (two columns, as two bytes).
    const kSjis = new TextDecoder("shift_jis");

    // The Shift_JIS characters of bytes, by the byte each starts at: read
    // from the first byte on, so that a pair across two lines is one
    // character, shown once, where it starts.
    function sjisPairs(bytes) {
        const pairs = new Map();
        for (let i = 0; i + 1 < bytes.length; ++i) {
            const b = bytes[i];
            const next = bytes[i + 1];
            const lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            const trail = (next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC);
            if (!lead || !trail) continue;
            const pair = kSjis.decode(bytes.subarray(i, i + 2));
            if (pair.length === 1 && pair !== "\uFFFD") {
                pairs.set(i, pair);
                i += 1;
            }
        }
        return pairs;
    }

    function textColumn(bytes, pairs, from, to) {
        let text = "";
        for (let i = from; i < to; ++i) {
            const b = bytes[i];
            if (pairs.has(i)) {
                text += pairs.get(i);
                i += 1; // its second byte, here or at the start of the next line
                continue;
            }
            if (i === from && pairs.has(i - 1)) {
                text += " "; // the second byte of the character before
                continue;
            }
            text += b >= 0x20 && b < 0x7F ? String.fromCharCode(b)
                : b >= 0xA1 && b <= 0xDF ? String.fromCharCode(0xFF61 + b - 0xA1) : "·";
        }
        return text;
    }

    function hexLines(bytes, base, perLine) {
        const pairs = sjisPairs(bytes);
        const lines = [];
        for (let at = 0; at < bytes.length; at += perLine) {
            const row = bytes.subarray(at, at + perLine);
            const hex = Array.from(row, (b) => b.toString(16).toUpperCase().padStart(2, "0")).join(" ");
            const where = (base + at).toString(16).toUpperCase().padStart(4, "0");
            lines.push(`${where}  ${hex.padEnd(perLine * 3 - 1)}  ${textColumn(bytes, pairs, at, Math.min(at + perLine, bytes.length))}`);
        }
        return lines.join("\n");
    }

    // The characters a line of perLine bytes takes: its offset, its hex, its
    // text, and a column to spare for a wide character.
    const lineChars = (perLine) => 4 + 2 + perLine * 3 - 1 + 2 + perLine + 2;

    // 16 bytes a line where they fit the box, else 8: laid out again as the
    // box's width changes, a sector open or not.
    function layoutHex(pre) {
        const style = getComputedStyle(pre);
        const probe = document.createElement("canvas").getContext("2d");
        probe.font = style.font;
        const charWidth = probe.measureText("0").width;
        const room = pre.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const perLine = room >= lineChars(16) * charWidth || room === 0 ? 16 : 8;
        if (pre.perLine === perLine) return;
        pre.perLine = perLine;
        pre.textContent = hexLines(pre.hexBytes, pre.hexBase, perLine);
    }

    const hexResized = new ResizeObserver((entries) => entries.forEach((entry) => layoutHex(entry.target)));

    function hexView(bytes, caption, base = 0) {
        const pre = element("pre", { class: "hex", role: "region", tabindex: 0, "aria-label": caption });
        pre.hexBytes = bytes;
        pre.hexBase = base;
        pre.perLine = window.matchMedia("(max-width: 48rem)").matches ? 8 : 16;
        pre.textContent = hexLines(bytes, base, pre.perLine);
        hexResized.observe(pre);
        return element("figure", {}, element("figcaption", {}, caption), pre);
    }

    // The base's copy and another dump's, side by side, 8 bytes a line, each
    // byte that differs marked (and named for a screen reader).
    function copiesView(mine, other, name) {
        const lines = [];
        const length = Math.max(mine.length, other.length);
        const byte = (bytes, i, differs) => {
            const text = i < bytes.length ? bytes[i].toString(16).toUpperCase().padStart(2, "0") : "  ";
            return differs ? element("mark", {}, text) : text;
        };
        let differing = 0;
        for (let at = 0; at < length; at += 8) {
            const line = element("span", {}, `${at.toString(16).toUpperCase().padStart(4, "0")}  `);
            for (const bytes of [mine, other]) {
                for (let i = at; i < at + 8; ++i) {
                    const differs = i < length && mine[i] !== other[i];
                    if (bytes === mine && differs) ++differing;
                    line.append(byte(bytes, i, differs), i + 1 < at + 8 ? " " : "");
                }
                if (bytes === mine) line.append("  |  ");
            }
            lines.push(line, "\n");
        }
        const caption = `This copy and ${name}'s, side by side: ${differing} of ${length} bytes differ (marked)`;
        return element("figure", {}, element("figcaption", {}, caption),
                       element("pre", { class: "hex copies", role: "region", tabindex: 0, "aria-label": caption }, ...lines));
    }

    function range(block, from, to) {
        const hex = (v) => "0x" + v.toString(16).toUpperCase().padStart(4, "0");
        return `${block.name} bytes ${hex(from)}-${hex(to - 1)}`;
    }

    // A cut file's bytes, a view for each sector they came from, as the
    // block's record places it, and one for bytes no sector gave.
    function fileViews(block, bytes) {
        const views = [];
        let at = 0;
        const gap = (to) => {
            if (to > at) views.push(hexView(bytes.subarray(at, to), `${range(block, at, to)}: no sector gave them (zeros)`, at));
        };
        for (const sector of block.sectors) {
            if (sector.file_from === null) continue;
            gap(sector.file_from);
            const id = `${sector.c},${sector.h},${sector.r},${sector.n}`;
            views.push(hexView(bytes.subarray(sector.file_from, sector.file_to),
                               `${range(block, sector.file_from, sector.file_to)}: sector ${id} of track ${sector.track}`,
                               sector.file_from));
            at = sector.file_to;
        }
        gap(bytes.length);
        return views;
    }

    // ---- Putting edited blocks back ---------------------------------------

    function editedName(name) {
        const dot = name.lastIndexOf(".");
        return dot > 0 ? `${name.slice(0, dot)}-edited${name.slice(dot)}` : `${name}-edited`;
    }

    async function putBack(files) {
        const unknown = files.filter((file) => !blockOf(file.name));
        if (unknown.length > 0) {
            $("put-result").textContent = `${unknown.map((f) => f.name).join(", ")}: not a block's name ` +
                `(${blockNames().join(", ")}).`;
            return;
        }
        const named = files.map((file) => blockOf(file.name));
        const twice = named.find((name, i) => named.indexOf(name) !== i);
        if (twice) {
            $("put-result").textContent = `Two files name ${twice}: choose one of them.`;
            return;
        }
        const disk = shown;
        const options = { clearStatus: $("clear-status").checked, dryRun: $("dry-run").checked };
        $("put-console").hidden = true;
        $("put-console").textContent = "";
        $("put-result").textContent = "";
        busy(`Putting ${files.map((f) => f.name).join(", ")} back…`);
        let result;
        try {
            result = await ask({ type: "put", options, outName: editedName(disk.file.name),
                                 blocks: files.map((file) => ({ name: blockOf(file.name), file })) });
        } catch (error) {
            if (error.message === "overtaken") return;
            idle();
            setState("done");
            status(error.message === "cancelled" ? "Stopped." : `The blocks could not be put back: ${error.message}`);
            return;
        }
        idle();
        shown = disk;
        $("put-console").hidden = false;
        showConsole($("put-console"), result.lines);
        const out = $("put-result");
        out.textContent = "";
        if (result.bytes) {
            const name = editedName(disk.file.name);
            const show = element("button", { type: "button", id: "show-edited" }, "Show it here");
            show.addEventListener("click", () => choose(new File([result.bytes], name)));
            out.append("The new disk: ", download(name, result.bytes), ` (${result.bytes.length} bytes). `, show);
        } else if (options.dryRun && result.exitCode === 0) {
            out.append("A dry run: no disk written.");
        } else {
            out.append(`d88put wrote no disk (exit status ${result.exitCode}).`);
        }
        document.body.dataset.putExitCode = result.exitCode;
        setState("done");
        status(result.bytes ? "The edited blocks are in a new disk." : "The edited blocks were not put back.");
    }

    // ---- Dumps of one disk ------------------------------------------------

    // The classes d88diff gives a pair, in its own words, and the mark each
    // has on the map beside its name.
    const kDiffClasses = {
        repairable: "repairable",
        not_repairable: "not repairable",
        contested: "contested",
        both_suspect: "both suspect",
        headers_only: "headers only",
        only_in_a: "only in A",
        only_in_b: "only in B",
    };

    let dumpFiles = null; // the dumps last compared, and which is the base
    let dumpMarks = null; // by image: [{ track, dataOffset, kind, b }]
    let mergeLines = []; // what d88merge said of each sector

    // Several files at once are dumps of one disk: the base is shown, the
    // others are compared with it, and all are merged into a repaired copy.
    async function compareDumps(files, base = 0) {
        await choose(files[base]);
        if (!shown || shown.file !== files[base]) return; // stopped, overtaken, or no disk
        const disk = shown;
        const dot = disk.file.name.lastIndexOf(".");
        const mergedName = `${dot > 0 ? disk.file.name.slice(0, dot) : disk.file.name}-merged.d88`;
        busy(`Comparing ${files.length} dumps…`);
        let result;
        try {
            const order = [files[base], ...files.filter((_, i) => i !== base)];
            result = await ask({ type: "dumps", files: order, base: 0, mergedName });
        } catch (error) {
            if (error.message === "overtaken") return;
            idle();
            setState("done");
            status(error.message === "cancelled" ? "Stopped." : `The dumps could not be compared: ${error.message}`);
            return;
        }
        idle();
        if (shown !== disk) return;
        if (result.notDisk !== undefined) {
            setState("done");
            status(`${result.notDisk} is no D88 disk image: nothing is compared.`);
            return;
        }
        dumpFiles = { files, base };
        showDumps(result, mergedName);
        document.body.dataset.mergeExitCode = result.merge.exitCode;
        setState("done");
        status(`${files.length} dumps compared: ${result.diffs.map(diffSummary).join("; ")}.`);
    }

    function diffSummary(diff) {
        const summary = (diff.records.find((record) => record.summary) || {}).summary;
        if (!summary) return `${diff.b}: d88diff ended with exit status ${diff.exitCode}`;
        const counts = Object.entries(summary).filter(([, n]) => n > 0).map(([name, n]) =>
            name === "images_in_one" ? `${n} ${n === 1 ? "image" : "images"} in one file only`
                : `${n} ${kDiffClasses[name] || name}`);
        return `${diff.b}: ${counts.length > 0 ? counts.join(", ") : "nothing"}`;
    }

    // The pick of the base: the comparison runs again with another.
    function showBaseChoice() {
        const select = element("select", { id: "dump-base" },
            ...dumpFiles.files.map((file, i) => element("option", { value: i }, file.name)));
        select.value = String(dumpFiles.base);
        select.addEventListener("change", () => compareDumps(dumpFiles.files, Number(select.value)));
        return element("p", {}, element("label", { for: "dump-base" }, "The base (A, and d88merge's BASE)"), " ", select);
    }

    function showDumps(result, mergedName) {
        const area = $("diffs");
        area.textContent = "";
        area.append(showBaseChoice());
        dumpMarks = new Map();
        // The names the worker gave the dumps, in the order they were given.
        const given = [dumpFiles.files[dumpFiles.base], ...dumpFiles.files.filter((_, i) => i !== dumpFiles.base)];
        const filesByName = new Map(result.names.map((name, i) => [name, given[i]]));
        result.diffs.forEach((diff) => {
            const rows = diff.records.filter((record) => !record.summary);
            const table = element("table", {}, element("caption", {}, `A: ${diff.a} · B: ${diff.b} · ${diffSummary(diff)}`),
                element("tr", {}, ...["Image", "Track", "Sector", "Class", "What differs"].map((h) => element("th", { scope: "col" }, h))));
            for (const record of rows) {
                const id = record.c !== undefined ? `${record.c},${record.h},${record.r},${record.n}` : "";
                const kind = record.class || (record.field !== undefined ? "header" : "image");
                const words = record.class ? kDiffClasses[record.class] || record.class
                    : record.field !== undefined ? "image header" : `image only in ${record.only_in}`;
                const where = record.a || record.b;
                const cells = [record.image, record.track, id, words, record.text].map((v) => element("td", {}, v === undefined ? "" : String(v)));
                if (where && record.track !== undefined) {
                    const link = element("a", { href: "#map" }, `track ${record.track}`);
                    link.addEventListener("click", (event) => {
                        event.preventDefault();
                        goToDifference(record.image, record.track, where.data_offset);
                    });
                    cells[1].textContent = "";
                    cells[1].append(link);
                    if (!dumpMarks.has(record.image)) dumpMarks.set(record.image, []);
                    dumpMarks.get(record.image).push({ track: record.track, dataOffset: where.data_offset, kind: record.class,
                                                       b: diff.b, other: record.a ? record.b : null, file: filesByName.get(diff.b) });
                }
                table.append(element("tr", { "data-class": kind }, ...cells));
            }
            area.append(table);
            showConsole(area.appendChild(element("pre", { hidden: "" })), diff.lines);
        });
        area.append(diffLegend());
        mergeLines = result.merge.lines;
        markDifferences();
        showConsole($("merge-console"), result.merge.lines);
        const out = $("merge-result");
        out.textContent = "";
        if (result.merge.bytes) {
            const show = element("button", { type: "button", id: "show-merged" }, "Show it here");
            // Held once, as the download's blob.
            const length = result.merge.bytes.length;
            const link = download(mergedName, result.merge.bytes);
            result.merge.bytes = null;
            show.addEventListener("click", () => choose(new File([link.blob], mergedName)));
            out.append("The merged disk: ", link, ` (${length} bytes). `, show);
        } else {
            out.append(`d88merge wrote no disk (exit status ${result.merge.exitCode}).`);
        }
        $("dumps").hidden = false;
    }

    function diffLegend() {
        const swatch = (kind) => element("span", { class: "cell swatch", "aria-hidden": "true", "data-diff": kind }, "1");
        return element("ul", { class: "diff-legend", "aria-label": "Marks of the differences on the map" },
            ...Object.entries(kDiffClasses).map(([kind, words]) => element("li", {}, swatch(kind), ` ${words}`)));
    }

    // Each difference the comparisons tell of, on the map of its image: the
    // copy d88diff paired, by where its data lies.
    function markDifferences() {
        if (!map || !dumpMarks) return;
        for (const mark of dumpMarks.get(map.image) || []) {
            const row = map.rows.find((candidate) => candidate.track === mark.track);
            const item = row && row.items.find((it) => it.kind === "sector" && it.sector.data_offset === mark.dataOffset);
            if (!item) continue;
            item.diff = item.diff || [];
            if (!item.diff.some((d) => d.b === mark.b)) item.diff.push(mark);
            const cell = row.cells && row.cells[row.items.indexOf(item)];
            if (cell) {
                cell.dataset.diff = item.diff[0].kind;
                cell.setAttribute("aria-label", cellName(item));
            }
        }
    }

    // What the comparisons said of a sector, and d88merge's own line for it.
    function differenceWords(item, row) {
        if (!item.diff) return [];
        const s = item.sector;
        const key = `image ${map.image} track ${row.track}: ${s.c},${s.h},${s.r},${s.n}`;
        const merged = mergeLines.find((line) => line.text.includes(key));
        return [...item.diff.map((d) => `Against ${d.b}: ${kDiffClasses[d.kind] || d.kind}.`),
                merged ? `d88merge: ${merged.text}` : "d88merge keeps this dump's copy."];
    }

    async function goToDifference(image, track, dataOffset) {
        if (!map) return;
        if (map.image !== image) {
            $("image").value = String(image);
            await pickImage(image);
        }
        const r = map.rows.findIndex((row) => row.track === track);
        const c = r < 0 ? -1 : map.rows[r].items.findIndex((it) => it.kind === "sector" && it.sector.data_offset === dataOffset);
        if (c < 0) return;
        focusCell(r, c);
        inspect(r, c);
    }

    // ---- The files on the disk ------------------------------------------------

    // The words for the state d88fs gives a file from its sectors.
    const kFileStates = {
        ok: "all good copies",
        bad: "one or more the controller could not read",
        deleted: "one or more of deleted data",
        short: "one or more cut short",
        missing: "one or more missing, or its cluster chain breaks off",
    };

    function clearFiles() {
        $("fs").hidden = true;
        $("fs-summary").textContent = "";
        $("fs-body").textContent = "";
        $("fs-list").hidden = true;
        $("fs-console").hidden = true;
    }

    // What d88fs lists on the image shown; a button to ask again when a
    // newer question overtook it.
    async function listFiles(index) {
        clearFiles();
        $("fs").hidden = false;
        if (current && kLongRuns.includes(current.type)) return;
        $("fs-summary").textContent = "Reading the files…";
        let answer;
        try {
            answer = await ask({ type: "files", image: index });
        } catch (error) {
            if (!map || map.image !== index) return;
            const again = element("button", { type: "button" }, "List the files");
            again.addEventListener("click", () => listFiles(index));
            $("fs-summary").textContent = error.message === "overtaken" ? "" : `The files could not be read: ${error.message}. `;
            $("fs-summary").append(again);
            return;
        }
        if (!map || map.image !== index) return;
        showFileList(answer, index);
    }

    function showFileList(answer, index) {
        const [facts, ...entries] = answer.records;
        if (answer.exitCode !== 0 || !facts) {
            const said = answer.lines.map((line) => line.text.replace(/^d88fs: /, "")).join(" ");
            $("fs-summary").textContent = said ? `${said.charAt(0).toUpperCase()}${said.slice(1)}.` : "No file system d88fs reads.";
            return;
        }
        const files = entries.filter((entry) => entry.kind === "file");
        const suspect = files.filter((entry) => entry.state !== "ok");
        const kind = facts.filesystem === "fat12" ? "FAT12" : "N88-DISK BASIC";
        $("fs-summary").textContent = `${kind}: ${files.length} files, ${facts.free_bytes} bytes free` +
            (suspect.length > 0 ? `; ${suspect.length} on sectors that are not all good copies` : "") +
            (facts.problems.length > 0 ? `. Problems: ${facts.problems.join("; ")}` : "") + ".";
        const body = $("fs-body");
        for (const entry of entries) {
            if (entry.kind !== "file" && entry.kind !== "directory") continue;
            const folder = entry.kind === "directory";
            const when = entry.type ? entry.type + (entry.load !== null ? ` at 0x${entry.load.toString(16).toUpperCase()}` : "")
                : (entry.date || "").replace("T", " ");
            const state = folder ? "" : kFileStates[entry.state] || entry.state;
            const actions = element("td", {});
            if (!folder) {
                const show = element("button", { type: "button", "aria-label": `Show ${entry.path}'s sectors on the map` }, "Show");
                show.addEventListener("click", () => markFile(entry));
                const get = element("button", { type: "button", "aria-label": `Get ${entry.path}` }, "Get");
                get.addEventListener("click", () => getFile(index, entry, actions));
                actions.append(show, " ", get);
            }
            body.append(element("tr", { "data-state": folder ? null : entry.state },
                element("th", { scope: "row" }, entry.path), element("td", {}, folder ? "folder" : `${entry.size} bytes`),
                element("td", {}, when), element("td", {}, state + (entry.problems.length ? `: ${entry.problems.join("; ")}` : "")),
                actions));
        }
        $("fs-list").hidden = body.childElementCount === 0;
    }

    // The file's sectors marked on the map, as d88fs found them.
    function markFile(entry) {
        if (!map) return;
        const offsets = new Set(entry.sectors.filter((s) => s.data_offset !== null).map((s) => s.data_offset));
        let first = null;
        map.rows.forEach((row, r) => row.items.forEach((item, c) => {
            if (item.kind !== "sector") return;
            item.inFile = offsets.has(item.sector.data_offset) ? entry.path : null;
            if (item.inFile && !first) first = [r, c];
            const cell = row.cells && row.cells[c];
            if (!cell) return;
            if (item.inFile) cell.dataset.file = "";
            else delete cell.dataset.file;
            cell.setAttribute("aria-label", cellName(item));
        }));
        $("fs-summary").dataset.marked = entry.path;
        if (first) focusCell(first[0], first[1]);
    }

    async function getFile(index, entry, place) {
        let answer;
        try {
            answer = await ask({ type: "file", image: index, name: entry.path });
        } catch (error) {
            if (error.message !== "overtaken") status(`${entry.path} could not be read: ${error.message}`);
            return;
        }
        if (!map || map.image !== index) return;
        $("fs-console").hidden = answer.lines.length === 0;
        showConsole($("fs-console"), answer.lines);
        if (!answer.bytes) return;
        const name = entry.path.split("/").pop();
        const link = download(name, answer.bytes);
        place.querySelectorAll("a").forEach((old) => old.remove());
        place.append(" ", link);
        link.click();
    }

    // ---- Converting ---------------------------------------------------------

    const kExtensions = { raw: ".img", imd: ".imd", hfe: ".hfe", d88: ".d88" };

    function convertedName(name, format, image) {
        const dot = name.lastIndexOf(".");
        const stem = dot > 0 ? name.slice(0, dot) : name;
        return `${stem}-${image}${kExtensions[format]}`;
    }

    // The losses listed belong to one disk, one image and one format: any
    // change of them takes the list, and the agreement to it, away.
    function withdrawConversion() {
        $("convert-console").hidden = true;
        $("convert-console").textContent = "";
        $("convert-result").textContent = "";
    }

    function conversionChoice() {
        return { disk: shown, format: $("convert-format").value, image: map ? map.image : 0 };
    }

    function sameChoice(a, b) {
        return a.disk === b.disk && a.format === b.format && a.image === b.image;
    }

    // d88conv's own words decide: what it lists as lost is shown, and the file
    // is offered only when nothing is lost or the user agrees to the losses
    // listed, for the choice they were listed for.
    async function convert(agreed) {
        if (!shown || !map) return;
        const choice = agreed || conversionChoice();
        if (agreed && !sameChoice(agreed, conversionChoice())) {
            withdrawConversion();
            return;
        }
        const { disk, format, image } = choice;
        const outName = convertedName(disk.file.name, format, image);
        withdrawConversion();
        busy(`Converting image ${image} of ${disk.file.name}…`);
        let result;
        try {
            result = await ask({ type: "conv", format, image, lossy: Boolean(agreed), outName });
        } catch (error) {
            if (error.message === "overtaken") return;
            idle();
            setState("done");
            status(error.message === "cancelled" ? "Stopped." : `It could not be converted: ${error.message}`);
            return;
        }
        idle();
        if (!sameChoice(choice, conversionChoice())) {
            // The disk, image or format changed while it ran.
            setState("done");
            return;
        }
        $("convert-console").hidden = false;
        showConsole($("convert-console"), result.lines);
        const out = $("convert-result");
        out.textContent = "";
        document.body.dataset.convExitCode = result.exitCode;
        setState("done");
        if (result.bytes) {
            out.append("The converted disk: ", download(outName, result.bytes), ` (${result.bytes.length} bytes).`);
            status("Converted.");
            return;
        }
        const losses = result.lines.filter((line) => / cannot hold /.test(line.text));
        if (losses.length > 0 && !agreed) {
            const agree = element("button", { type: "button", id: "convert-lossy" },
                                  `Convert image ${image} to ${kExtensions[format]} even so, with these losses`);
            agree.addEventListener("click", () => convert(choice));
            out.append(agree);
            status(`${kExtensions[format]} cannot hold all of image ${image}: the losses are listed.`);
            return;
        }
        out.append(`d88conv wrote nothing (exit status ${result.exitCode}).`);
        status("Not converted.");
    }

    // ---- The report --------------------------------------------------------

    async function sha256(bytes) {
        if (!crypto.subtle) return "(no SHA-256 in this page: it needs a secure origin)";
        const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
        return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
    }

    async function reportText(result) {
        const listed = await ask({ type: "text" });
        const disk = new Uint8Array(await result.file.arrayBuffer());
        const sums = [`${await sha256(disk)}  ${result.file.name}`];
        for (const file of result.files) sums.push(`${await sha256(file.bytes)}  ${file.name}`);
        return [`d88cut ${result.file.name}`, "", "Verdict:", ...verdictLines(result),
            ...(result.exitCode !== 0 ? [`exit status ${result.exitCode}`] : []), "",
            "Console:", ...result.lines.map((line) => line.text), "",
            "d88ls:", listed.text.replace(/\n$/, ""), "", "SHA-256:", ...sums, ""].join("\n");
    }

    async function copyReport() {
        if (!shown || (current && kLongRuns.includes(current.type))) return;
        const result = shown;
        const text = await reportText(result);
        document.body.dataset.report = text;
        try {
            await navigator.clipboard.writeText(text);
            $("copy-status").textContent = "Copied.";
        } catch {
            const area = element("textarea", { readonly: "", "aria-label": "The report" });
            area.value = text;
            document.body.append(area);
            area.select();
            const copied = document.execCommand && document.execCommand("copy");
            area.remove();
            $("copy-status").textContent = copied ? "Copied." : "The browser would not copy it.";
        }
    }

    // ---- Setting up --------------------------------------------------------

    function setUp() {
        $("file").addEventListener("change", (event) => {
            const files = Array.from(event.target.files);
            event.target.value = ""; // so that the same file can be chosen again
            chosen(files);
        });
        $("put-files").addEventListener("change", (event) => {
            const files = Array.from(event.target.files);
            event.target.value = "";
            if (files.length > 0 && shown) putBack(files);
        });
        document.addEventListener("dragover", (event) => {
            event.preventDefault();
            document.body.classList.add("over");
        });
        document.addEventListener("dragleave", (event) => {
            if (!event.relatedTarget) document.body.classList.remove("over");
        });
        document.addEventListener("drop", (event) => {
            event.preventDefault();
            document.body.classList.remove("over");
            chosen(event.dataTransfer.files, event.dataTransfer.items);
        });
        $("cancel").addEventListener("click", cancel);
        document.addEventListener("keydown", escaped);
        $("goto").addEventListener("submit", goTo);
        $("skip-to-map").addEventListener("click", (event) => {
            event.preventDefault();
            if (map && map.focus) focusCell(map.focus[0], map.focus[1]);
        });
        $("convert-go").addEventListener("click", () => convert(null));
        $("convert-format").addEventListener("change", withdrawConversion);
        $("copy-report").addEventListener("click", copyReport);
        $("image").addEventListener("change", (event) => pickImage(Number(event.target.value)));
        $("map").addEventListener("keydown", moveFocus);
        $("map").addEventListener("click", clicked);
        $("map").addEventListener("focusin", focused);
        window.addEventListener("unhandledrejection", (event) => {
            event.preventDefault();
            idle();
            setState("failed");
            status(`Something went wrong: ${event.reason && event.reason.message || event.reason}`);
        });
    }

    setState("loading");
    setUp();
    try {
        startWorker();
    } catch (error) {
        setState("failed");
        status(`The page could not start: ${error.message}`);
    }
})();
