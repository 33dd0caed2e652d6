"use strict";
// Putting edited blocks back: d88put -C on the disk shown, the blocks named
// by their file names.
(() => {
    const page = self.d88Page;
    const { $, element } = page;

    const kDiskExtension = /\.(d88|d77|d68|d98|88d|d8u|1dd)$/i;

    function blockNames() {
        return page.shown ? page.shown.report.map((block) => block.name) : [];
    }

    // The block a file's name names, as people and browsers save one: PROG,
    // mus00, PROG (1), PROG(2).bin; null for any other name, and for a disk's.
    function blockOf(name) {
        if (kDiskExtension.test(name)) return null;
        const bare = name.replace(/\.[^.]*$/, "").replace(/\s*\(\d+\)$/, "").toUpperCase();
        return blockNames().find((block) => block === bare) || null;
    }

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
        const disk = page.shown;
        const options = { clearStatus: $("clear-status").checked, dryRun: $("dry-run").checked };
        $("put-console").hidden = true;
        $("put-console").textContent = "";
        $("put-result").textContent = "";
        page.busy(`Putting ${files.map((f) => f.name).join(", ")} back…`);
        let result;
        try {
            result = await page.ask({ type: "put", options, outName: editedName(disk.file.name),
                                 blocks: files.map((file) => ({ name: blockOf(file.name), file })) });
        } catch (error) {
            if (error.message === "overtaken") return;
            page.idle();
            page.setState("done");
            page.status(error.message === "cancelled" ? "Stopped." : `The blocks could not be put back: ${error.message}`);
            return;
        }
        page.idle();
        page.shown = disk;
        $("put-console").hidden = false;
        page.showConsole($("put-console"), result.lines);
        const out = $("put-result");
        out.textContent = "";
        if (result.bytes) {
            const name = editedName(disk.file.name);
            const show = element("button", { type: "button", id: "show-edited" }, "Show it here");
            show.addEventListener("click", () => page.choose(new File([result.bytes], name)));
            out.append("The new disk: ", page.download(name, result.bytes), ` (${result.bytes.length} bytes). `, show);
        } else if (options.dryRun && result.exitCode === 0) {
            out.append("A dry run: no disk written.");
        } else {
            out.append(`d88put wrote no disk (exit status ${result.exitCode}).`);
        }
        document.body.dataset.putExitCode = result.exitCode;
        page.setState("done");
        page.status(result.bytes ? "The edited blocks are in a new disk." : "The edited blocks were not put back.");
    }

    $("put-files").addEventListener("change", (event) => {
        const files = Array.from(event.target.files);
        event.target.value = ""; // so that the same files can be chosen again
        if (files.length > 0 && page.shown) putBack(files);
    });

    Object.assign(page, { blockNames, blockOf, putBack });
})();
