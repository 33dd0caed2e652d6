"use strict";
// The map: a row for each track of the image shown, a cell for each sector,
// as d88ls lists them and as the blocks' reports placed them; moving through
// it with the keys; what is wrong in the image, and "go to".
(() => {
    const page = self.d88Page;
    const { $, element } = page;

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
        const result = page.shown;
        if (!result || page.workerBusy()) return;
        let answer;
        try {
            answer = await page.ask({ type: "image", index });
        } catch (error) {
            if (error.message !== "overtaken") page.status(`Image ${index} could not be shown: ${error.message}`);
            return;
        }
        if (page.shown === result) showImage(result, index, answer.tracks);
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
        if (page.map) page.map.observer.disconnect();
        page.map = null;
        page.clearFiles();
        page.clearInspector();
        page.withdrawConversion();
        $("goto-status").textContent = "";
        const image = result.listing.images[index];
        const grid = $("map");
        grid.textContent = "";
        grid.removeAttribute("role");
        const message = page.diskMessage(result.listing, index);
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
        page.map = { rows, observer, focus: null, image: index };
        const first = rows.findIndex((row) => row.items.length > 0);
        if (first >= 0) {
            fillRow(rows[first]);
            rows[first].cells[0].tabIndex = 0;
            page.map.focus = [first, 0];
        }
        showLegend(rows, result.report);
        showWrong(rows);
        page.markDifferences();
        $("goto").hidden = false;
        $("skip-to-map").hidden = false;
        page.listFiles(index);
    }

    const kMostWrong = 200;

    // Each sector the listing does not call ok, as a link to its cell, the
    // words the cell's own: the image's own damage, first. Under it, the
    // cut's view: each sector a block asked for and did not find, which a
    // disk of another kind (FAT, N88) never has.
    function showWrong(rows) {
        const damaged = wrongList(rows, $("wrong"), (item) => item.kind === "sector" && item.sector.state !== "ok");
        const missed = wrongList(rows, $("missed"), (item) => item.kind === "missing");
        $("wrong").hidden = damaged === 0;
        $("wrong-heading").hidden = damaged === 0;
        $("missed").hidden = missed === 0;
        $("missed-heading").hidden = missed === 0;
        $("wrong-area").hidden = damaged + missed === 0;
    }

    // The cells of rows that wanted picks, as links in list; how many there are.
    function wrongList(rows, list, wanted) {
        list.textContent = "";
        let found = 0;
        rows.forEach((row, r) => row.items.forEach((item, c) => {
            if (!wanted(item) || ++found > kMostWrong) return;
            const link = element("a", { href: "#map" }, `track ${row.track}: ${cellName(item)}`);
            link.addEventListener("click", (event) => {
                event.preventDefault();
                focusCell(r, c);
                page.inspect(r, c);
            });
            list.append(element("li", {}, link));
        }));
        if (found > kMostWrong) list.append(element("li", {}, `and ${found - kMostWrong} more`));
        return found;
    }

    // "Go to track, sector": the first cell of that track with that sector number.
    function goTo(event) {
        event.preventDefault();
        if (!page.map) return;
        const track = Number($("goto-track").value);
        const number = Number($("goto-sector").value);
        const r = page.map.rows.findIndex((row) => row.track === track);
        const c = r < 0 ? -1 : page.map.rows[r].items.findIndex((item) =>
            (item.kind === "missing" ? item.missing.sector.r : item.sector.r) === number);
        if (c < 0) {
            $("goto-status").textContent = `Track ${track} shows no sector ${number}.`;
            return;
        }
        $("goto-status").textContent = "";
        focusCell(r, c);
        page.inspect(r, c);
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
            (item.diff ? item.diff.map((d) => `, ${page.kDiffClasses[d.kind] || d.kind} against ${d.b}`).join("") : "") +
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

    const swatch = (attributes) => element("span", { class: "cell swatch", "aria-hidden": "true", ...attributes }, "1");

    // The legend's line for the sectors of a file marked from the files
    // list, with a button that takes the marks away; none for null.
    function showFileMark(path) {
        const old = $("legend-file");
        if (old) old.remove();
        if (!path) return;
        const clear = element("button", { type: "button", id: "clear-file-marks" }, "Clear the marks");
        clear.addEventListener("click", page.clearFileMarks);
        $("legend").append(element("li", { id: "legend-file" }, swatch({ "data-file": "" }),
                                   ` holds ${path} (from the files list) `, clear));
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

    // ---- Moving through the map ---------------------------------------------

    function cellAt(r, c) {
        const row = page.map.rows[r];
        fillRow(row);
        return row.cells[c];
    }

    function focusCell(r, c) {
        if (page.map.focus) {
            const [fr, fc] = page.map.focus;
            cellAt(fr, fc).tabIndex = -1;
        }
        page.map.focus = [r, c];
        const cell = cellAt(r, c);
        cell.tabIndex = 0;
        cell.focus();
        // Rows filled as the view moves can push the cell on: follow it.
        requestAnimationFrame(() => cell.scrollIntoView({ block: "nearest" }));
    }

    // The row with items nearest to r in direction step, or -1.
    function rowWithItems(r, step) {
        for (let i = r + step; i >= 0 && i < page.map.rows.length; i += step) {
            if (page.map.rows[i].items.length > 0) return i;
        }
        return -1;
    }

    const kPageRows = 10;

    function moveFocus(event) {
        if (!page.map || !page.map.focus || !event.target.closest(".cell")) return;
        const [r, c] = page.map.focus;
        const last = (row) => page.map.rows[row].items.length - 1;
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
                const row = event.ctrlKey ? rowWithItems(page.map.rows.length, -1) : r;
                next = [row, last(row)];
                break;
            }
            case "Enter":
            case " ":
                event.preventDefault();
                page.inspect(r, c);
                return;
            default: return;
        }
        event.preventDefault();
        if (next) focusCell(next[0], next[1]);
    }

    function clicked(event) {
        const cell = event.target.closest(".cell");
        if (!cell || !page.map || !cell.place) return;
        focusCell(cell.place[0], cell.place[1]);
        page.inspect(cell.place[0], cell.place[1]);
    }

    // However a cell got the focus (a click, a screen reader, a script), the
    // one tab stop and the keys follow it.
    function focused(event) {
        const cell = event.target.closest(".cell");
        if (!cell || !page.map || !cell.place || !page.map.focus) return;
        const [r, c] = page.map.focus;
        if (r === cell.place[0] && c === cell.place[1]) return;
        cellAt(r, c).tabIndex = -1;
        page.map.focus = cell.place.slice();
        cell.tabIndex = 0;
    }

    $("map").addEventListener("keydown", moveFocus);
    $("map").addEventListener("click", clicked);
    $("map").addEventListener("focusin", focused);
    $("goto").addEventListener("submit", goTo);
    $("image").addEventListener("change", (event) => pickImage(Number(event.target.value)));
    $("skip-to-map").addEventListener("click", (event) => {
        event.preventDefault();
        if (page.map && page.map.focus) focusCell(page.map.focus[0], page.map.focus[1]);
    });

    Object.assign(page, { showFileMark, kStates, showImages, pickImage, rowName, cellName, cellAt, focusCell });
})();
