"use strict";
// The inspector: a sector's header in words and its bytes, or a cut file's
// bytes sector by sector; Escape, or its close button, closes it.
(() => {
    const page = self.d88Page;
    const { $, element } = page;

    // Escape stops a read, or else closes what the inspector shows and goes
    // back to the map.
    function escaped(event) {
        if (event.key !== "Escape") return;
        if (page.workerBusy()) {
            page.cancel();
            return;
        }
        closeInspector();
    }

    // What it shows goes, and the focus goes back to what opened it.
    function closeInspector() {
        if (!inspecting) return;
        const back = opener;
        clearInspector();
        if (back && back.isConnected && back !== $("inspector-close")) back.focus();
        else if (page.map && page.map.focus) page.cellAt(page.map.focus[0], page.map.focus[1]).focus();
    }

    let inspecting = false;
    let opener = null; // what had the focus when the inspector was opened
    // Each inspection's number: one that a newer one overtook shows nothing more.
    let inspection = 0;

    function showing() {
        inspecting = true;
        $("inspector-close").hidden = false;
        return ++inspection;
    }

    function clearInspector() {
        inspecting = false;
        ++inspection;
        opener = null;
        $("inspector-close").hidden = true;
        $("inspector-heading").textContent = "Sector";
        $("inspector-body").textContent = "";
        $("inspector-body").append(element("p", {}, "Click a sector, or move to it with the arrow keys and press Enter, " +
                                                   "to see its header and its bytes."));
    }

    async function inspect(r, c) {
        opener = document.activeElement;
        const mine = showing();
        const row = page.map.rows[r];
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
        $("inspector-heading").textContent = `Sector ${sector.c},${sector.h},${sector.r},${sector.n} of ${page.rowName(row)}`;
        body.append(element("p", {}, `State: ${sector.state}, ${page.kStates[sector.state]}.`));
        const into = item.read && item.read.sector.file_from !== null
            ? `: ${range(item.read.block, item.read.sector.file_from, item.read.sector.file_to)}` : "";
        body.append(element("p", {}, item.read ? `Read into ${item.read.block.name} (${item.read.sector.bytes} bytes)${into}.`
            : "Read into no block."));
        for (const line of page.differenceWords(item, row)) body.append(element("p", { class: "difference" }, line));
        if (page.workerBusy()) return; // the worker is busy with a newer disk
        const image = page.map.image;
        let answer;
        try {
            answer = await page.ask({ type: "sector", image, track: row.track, index });
        } catch (error) {
            if (error.message !== "overtaken" && mine === inspection) body.append(element("p", {}, `Its bytes could not be read: ${error.message}`));
            return;
        }
        if (mine !== inspection || !page.map || page.map.image !== image || page.map.rows[r] !== row) return;
        body.append(element("ul", { class: "words" }, ...answer.words.map((line) => element("li", {}, line))));
        body.append(hexView(answer.bytes, `The ${answer.bytes.length} bytes of its data in the file`));
        for (const d of item.diff || []) {
            if (!d.other) continue;
            const other = new Uint8Array(await d.file.slice(d.other.data_offset, d.other.data_offset + d.other.held_size).arrayBuffer());
            if (mine !== inspection || !page.map || page.map.image !== image || page.map.rows[r] !== row) return;
            body.append(copiesView(answer.bytes, other, d.b));
        }
    }

    function inspectFile(block, bytes) {
        opener = document.activeElement;
        showing();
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

    document.addEventListener("keydown", escaped);
    $("inspector-close").addEventListener("click", closeInspector);

    Object.assign(page, { clearInspector, inspect, inspectFile });
})();
