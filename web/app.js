"use strict";
// The page: hands the chosen disk to the worker, which runs d88cut, d88ls and
// d88put, the programs' own code built for WebAssembly, and shows what they
// tell: the verdict of each block, the files, the console, and a map of the
// disk. Every fact about the disk comes from them; the page only draws it.
// Each section is a script of its own (page.js, map.js, ...); this one
// chooses the disk, shows the cut, and starts the page.
(() => {
    const page = self.d88Page;
    const { $, element } = page;

    // ---- Choosing a disk ---------------------------------------------------


    // from: what d88conv read the disk from ({ format, words, name }), or null.
    async function choose(file, from = null) {
        const started = performance.now();
        page.busy(`Reading ${file.name}…`);
        let result;
        try {
            result = await page.ask({ type: "cut", file });
        } catch (error) {
            if (error.message === "overtaken") return;
            page.idle();
            page.setState(error.message === "cancelled" ? "cancelled" : "failed");
            if (error.message !== "cancelled") page.restoreShown(); // the worker may hold half of the failed one
            const stays = page.shown ? ` The disk shown, ${page.shown.file.name}, stays.` : "";
            page.status((error.message === "cancelled" ? `Stopped reading ${file.name}.`
                : `${file.name} could not be read: ${error.message}.`) + stays);
            return;
        }
        page.idle();
        // A file whose bytes start as another format's is that format's, as
        // d88conv tells it, even where a D88 reading of them looks plausible.
        const notD88 = page.diskMessage(result.listing, 0);
        if (result.signature || notD88) {
            // Not a disk: said in one line, and nothing acts on it; the one
            // shown, if any, stays, in the worker too.
            page.restoreShown();
            page.setState("done");
            const stays = page.shown ? ` The disk shown, ${page.shown.file.name}, stays.` : "";
            if (!page.shown) $("result").hidden = true;
            const block = page.shown ? ` Nor is it a block of this disk (${page.blockNames().join(", ")}).` : "";
            // What its own bytes say it is comes first, not what a D88 reading
            // makes of them.
            const what = result.signature ? `${file.name} is ${page.formatWords(result.signature)}, not a D88 one.` +
                (notD88 ? ` As a D88 image: ${notD88}` : "")
                : `${file.name} is no D88 disk image. ${notD88}`;
            page.status(`${what}${block}${stays}`);
            page.offerReading(file, result.signature);
            return;
        }
        page.withdrawOffer();
        const drawn = { ...result, file, from };
        page.shown = drawn;
        showResult(drawn);
        // The map in a task of its own, so that no one task holds the page up.
        await new Promise((resolve) => setTimeout(resolve));
        if (page.shown !== drawn) return;
        page.showImages(drawn);
        // Counted once the browser has laid out and painted the map.
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
        const elapsed = performance.now() - started;
        document.body.dataset.elapsed = elapsed.toFixed(1);
        document.body.dataset.exitCode = result.exitCode;
        document.body.dataset.runs = Number(document.body.dataset.runs || 0) + 1;
        page.setState("done");
        // What had the focus went with the disk before ("Show it here"): the
        // new disk's verdict has it.
        if (!document.activeElement || document.activeElement === document.body) $("verdict-heading").focus();
        const verdict = page.diskMessage(result.listing, 0) || `${verdictLines(result).join("; ")}.`;
        page.status((result.exitCode === 0 ? `${file.name}: read in ${Math.round(elapsed)} ms. `
            : `${file.name}: d88cut ended with exit status ${result.exitCode}. `) + verdict);
    }

    // A drop or a choice of one disk, or of edited blocks once a disk is read.
    function chosen(files, items) {
        const folder = items && Array.from(items).some((item) =>
            item.webkitGetAsEntry && item.webkitGetAsEntry() && item.webkitGetAsEntry().isDirectory);
        if (folder) {
            page.status("That is a folder: drop or choose one disk image file.");
            return;
        }
        if (files.length === 0) return;
        if (page.shown && Array.from(files).every((file) => page.blockOf(file.name))) {
            page.putBack(Array.from(files));
            return;
        }
        if (files.length > 1) {
            page.compareDumps(Array.from(files));
            return;
        }
        choose(files[0]);
    }

    // ---- What the cut gave -------------------------------------------------

    function showResult(result) {
        page.forgetDownloads();
        $("verdict-heading").textContent = `Verdict: ${result.file.name}`;
        $("read-from").hidden = !result.from;
        $("read-from").textContent = result.from ? `${result.from.name} is ${result.from.words}: d88conv read it, ` +
            "and what the page shows is the D88 disk it made of it." : "";
        showVerdict(result);
        showFiles(result);
        page.showConsole($("console"), result.lines);
        page.withdrawPut();
        page.withdrawConversion();
        $("copy-status").textContent = "";
        page.withdrawDumps();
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
        const message = page.diskMessage(result.listing, 0);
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
                const view = element("button", { type: "button", "aria-label": `Show bytes of ${block.name}` }, "Show bytes");
                view.addEventListener("click", () => page.inspectFile(block, bytes));
                item.append(page.download(block.name, bytes), ` (${bytes.length} bytes) `, badge(block),
                            " ", view);
            } else {
                item.append(element("strong", {}, block.name), " (no file) ", badge(block));
            }
            list.append(item);
        }
    }


    // ---- The report --------------------------------------------------------

    async function sha256(bytes) {
        if (!crypto.subtle) return "(no SHA-256 in this page: it needs a secure origin)";
        const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
        return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
    }

    async function reportText(result) {
        const listed = await page.ask({ type: "text" });
        const disk = new Uint8Array(await result.file.arrayBuffer());
        const sums = [`${await sha256(disk)}  ${result.file.name}` + (result.from ? " (the D88 disk d88conv made of it)" : "")];
        for (const file of result.files) sums.push(`${await sha256(file.bytes)}  ${file.name}`);
        return [`d88cut ${result.file.name}`, ...(result.from ? [$("read-from").textContent] : []), "", "Verdict:", ...verdictLines(result),
            ...(result.exitCode !== 0 ? [`exit status ${result.exitCode}`] : []), "",
            "Console:", ...result.lines.map((line) => line.text), "",
            "d88ls:", listed.text.replace(/\n$/, ""), "", "SHA-256:", ...sums, ""].join("\n");
    }

    async function copyReport() {
        if (!page.shown || page.workerBusy()) return;
        const result = page.shown;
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
        $("cancel").addEventListener("click", page.cancel);
        $("copy-report").addEventListener("click", copyReport);
        window.addEventListener("unhandledrejection", (event) => {
            event.preventDefault();
            page.idle();
            page.setState("failed");
            page.status(`Something went wrong: ${event.reason && event.reason.message || event.reason}`);
        });
    }

    Object.assign(page, { choose });

    page.setState("loading");
    setUp();
    try {
        page.startWorker();
    } catch (error) {
        page.setState("failed");
        page.status(`The page could not start: ${error.message}`);
    }
})();
