"use strict";
// What every section of the page shares: the worker that runs the
// programs, the one run the page waits for, the status line, and the small
// helpers that make elements and downloads. Loaded first; each section adds
// its own functions to the one object, self.d88Page.
(() => {
    const page = (self.d88Page = {});
    const $ = (id) => document.getElementById(id);
    // What the last finished cut gave, with its file; the image drawn.
    page.shown = null;
    page.map = null;
    // [[extension, format], ...]: every extension that names a format, as
    // the worker tells them once it has started.
    page.extensions = [];
    // What the worker may be busy with for long: a newer choice stops it.
    const kLongRuns = ["cut", "put", "conv", "dumps", "read"];

    let worker = null;
    let nextId = 1;
    let current = null; // the run the page waits for: { id, resolve, reject }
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

    function forgetDownloads() {
        for (const url of downloads) URL.revokeObjectURL(url);
        downloads = [];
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
            page.extensions = message.extensions;
            $("file").accept = page.extensions.flatMap(([extension]) =>
                [`.${extension}`, `.${extension.toUpperCase()}`]).join(",");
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
                if (!page.shown) failed(message.reason);
                else {
                    status(`The disk shown, ${page.shown.file.name}, can no longer be read: ${message.reason}. ` +
                           "Choose it again, or another.");
                    page.shown = null;
                    page.map = null;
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
        if (page.shown) worker.postMessage({ type: "cut", id: 0, file: page.shown.file });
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

    // Whether the worker is busy with a run that a newer choice would stop.
    function workerBusy() {
        return current !== null && kLongRuns.includes(current.type);
    }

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

    Object.assign(page, { $, element, setState, status, download, forgetDownloads, startWorker, restoreShown, ask, cancel, workerBusy, busy, idle, showConsole, diskMessage });
})();
