"use strict";
// Dumps of one disk: each other dump against the base by d88diff, as a table
// and on the map, and all of them merged by d88merge.
(() => {
    const page = self.d88Page;
    const { $, element } = page;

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
    // A pick of another base runs it all again, and the pick keeps the focus.
    async function compareDumps(files, base = 0, fromPick = false) {
        await page.choose(files[base]);
        if (!page.shown || page.shown.file !== files[base]) return; // stopped, overtaken, or no disk
        const disk = page.shown;
        const dot = disk.file.name.lastIndexOf(".");
        const mergedName = `${dot > 0 ? disk.file.name.slice(0, dot) : disk.file.name}-merged.d88`;
        page.busy(`Comparing ${files.length} dumps…`);
        let result;
        try {
            const order = [files[base], ...files.filter((_, i) => i !== base)];
            result = await page.ask({ type: "dumps", files: order, base: 0, mergedName });
        } catch (error) {
            if (error.message === "overtaken") return;
            page.idle();
            page.setState("done");
            page.status(error.message === "cancelled" ? "Stopped." : `The dumps could not be compared: ${error.message}`);
            return;
        }
        page.idle();
        if (page.shown !== disk) return;
        if (result.notDisk !== undefined) {
            page.setState("done");
            page.status(`${result.notDisk} is no D88 disk image: nothing is compared.`);
            return;
        }
        dumpFiles = { files, base };
        showDumps(result, mergedName);
        if (fromPick) $("dump-base").focus();
        document.body.dataset.mergeExitCode = result.merge.exitCode;
        page.setState("done");
        page.status(`${files.length} dumps compared: ${result.diffs.map(diffSummary).join("; ")}.`);
    }

    // A newly cut disk is compared with nothing yet.
    function withdrawDumps() {
        $("dumps").hidden = true;
        dumpMarks = null;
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
        select.addEventListener("change", () => compareDumps(dumpFiles.files, Number(select.value), true));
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
                    // Named apart from every other row's: its sector, class and dumps.
                    const link = element("a", { href: "#map", "aria-label": `track ${record.track}, sector ${id} of image ` +
                                                `${record.image}: ${words}, ${diff.a} against ${diff.b}` }, `track ${record.track}`);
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
            page.showConsole(area.appendChild(element("pre", { hidden: "" })), diff.lines);
        });
        area.append(diffLegend());
        mergeLines = result.merge.lines;
        markDifferences();
        page.showConsole($("merge-console"), result.merge.lines);
        const out = $("merge-result");
        out.textContent = "";
        if (result.merge.bytes) {
            const show = element("button", { type: "button", id: "show-merged" }, "Show it here");
            // Held once, as the download's blob.
            const length = result.merge.bytes.length;
            const link = page.download(mergedName, result.merge.bytes);
            result.merge.bytes = null;
            show.addEventListener("click", () => page.choose(new File([link.blob], mergedName)));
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
        if (!page.map || !dumpMarks) return;
        for (const mark of dumpMarks.get(page.map.image) || []) {
            const row = page.map.rows.find((candidate) => candidate.track === mark.track);
            const item = row && row.items.find((it) => it.kind === "sector" && it.sector.data_offset === mark.dataOffset);
            if (!item) continue;
            item.diff = item.diff || [];
            if (!item.diff.some((d) => d.b === mark.b)) item.diff.push(mark);
            const cell = row.cells && row.cells[row.items.indexOf(item)];
            if (cell) {
                cell.dataset.diff = item.diff[0].kind;
                cell.setAttribute("aria-label", page.cellName(item));
            }
        }
    }

    // What the comparisons said of a sector, and d88merge's own line for it.
    function differenceWords(item, row) {
        if (!item.diff) return [];
        const s = item.sector;
        const key = `image ${page.map.image} track ${row.track}: ${s.c},${s.h},${s.r},${s.n}`;
        const merged = mergeLines.find((line) => line.text.includes(key));
        return [...item.diff.map((d) => `Against ${d.b}: ${kDiffClasses[d.kind] || d.kind}.`),
                merged ? `d88merge: ${merged.text}` : "d88merge keeps this dump's copy."];
    }

    async function goToDifference(image, track, dataOffset) {
        if (!page.map) return;
        if (page.map.image !== image) {
            $("image").value = String(image);
            await page.pickImage(image);
        }
        const r = page.map.rows.findIndex((row) => row.track === track);
        const c = r < 0 ? -1 : page.map.rows[r].items.findIndex((it) => it.kind === "sector" && it.sector.data_offset === dataOffset);
        if (c < 0) return;
        page.focusCell(r, c);
        page.inspect(r, c);
    }

    Object.assign(page, { kDiffClasses, compareDumps, withdrawDumps, markDifferences, differenceWords });
})();
