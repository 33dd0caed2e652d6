"use strict";
// The files on the image shown, as d88fs lists and gets them.
(() => {
    const page = self.d88Page;
    const { $, element } = page;

    // The words for the state d88fs gives a file from its sectors.
    const kFileStates = {
        ok: "all good copies",
        bad: "one or more sectors the controller could not read",
        deleted: "one or more sectors of deleted data",
        short: "one or more sectors cut short",
        missing: "one or more sectors missing, or its cluster chain breaks off",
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
        if (page.workerBusy()) return;
        $("fs-summary").textContent = "Reading the files…";
        let answer;
        try {
            answer = await page.ask({ type: "files", image: index });
        } catch (error) {
            if (!page.map || page.map.image !== index) return;
            const again = element("button", { type: "button" }, "List the files");
            again.addEventListener("click", () => listFiles(index));
            $("fs-summary").textContent = error.message === "overtaken" ? "" : `The files could not be read: ${error.message}. `;
            $("fs-summary").append(again);
            return;
        }
        if (!page.map || page.map.image !== index) return;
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
                show.addEventListener("click", () => markFile(entry, show));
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

    // The file's sectors marked on the map, as d88fs found them; none for
    // null. A legend says what the mark is, with a button that takes it away.
    let marked = null; // the Show button of the file marked

    function markFile(entry, button) {
        if (!page.map) return;
        marked = entry ? button : null;
        const offsets = new Set(entry ? entry.sectors.filter((s) => s.data_offset !== null).map((s) => s.data_offset) : []);
        let first = null;
        page.map.rows.forEach((row, r) => row.items.forEach((item, c) => {
            if (item.kind !== "sector") return;
            item.inFile = offsets.has(item.sector.data_offset) ? entry.path : null;
            if (item.inFile && !first) first = [r, c];
            const cell = row.cells && row.cells[c];
            if (!cell) return;
            if (item.inFile) cell.dataset.file = "";
            else delete cell.dataset.file;
            cell.setAttribute("aria-label", page.cellName(item));
        }));
        page.showFileMark(entry ? entry.path : null);
        if (first) page.focusCell(first[0], first[1]);
    }

    // The marks go; the focus goes back to the Show that made them.
    function clearFileMarks() {
        const back = marked;
        markFile(null);
        if (back && back.isConnected) back.focus();
    }

    async function getFile(index, entry, place) {
        let answer;
        try {
            answer = await page.ask({ type: "file", image: index, name: entry.path });
        } catch (error) {
            if (error.message !== "overtaken") page.status(`${entry.path} could not be read: ${error.message}`);
            return;
        }
        if (!page.map || page.map.image !== index) return;
        $("fs-console").hidden = answer.lines.length === 0;
        page.showConsole($("fs-console"), answer.lines);
        if (!answer.bytes) return;
        const name = entry.path.split("/").pop();
        const link = page.download(name, answer.bytes);
        place.querySelectorAll("a").forEach((old) => old.remove());
        place.append(" ", link);
        link.click();
    }

    Object.assign(page, { clearFileMarks, clearFiles, listFiles });
})();
