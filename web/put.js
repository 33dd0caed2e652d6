"use strict";
// Putting edited blocks back: d88put -C on the disk shown, the blocks named
// by their file names.
(() => {
    const page = self.d88Page;
    const { $, element } = page;

    // Whether name ends in an extension of D88 files, in any case.
    function isDiskName(name) {
        const extension = name.slice(name.lastIndexOf(".") + 1).toLowerCase();
        return name.includes(".") &&
            page.extensions.some(([known, format]) => format === "d88" && known === extension);
    }

    function blockNames() {
        return page.shown ? page.shown.report.map((block) => block.name) : [];
    }

    // The block a file's name names, as people and browsers save one: PROG,
    // mus00, PROG (1), PROG(2).bin; null for any other name, and for a disk's.
    function blockOf(name) {
        if (isDiskName(name)) return null;
        const bare = name.replace(/\.[^.]*$/, "").replace(/\s*\(\d+\)$/, "").toUpperCase();
        return blockNames().find((block) => block === bare) || null;
    }

    // A disk d88conv read from another format is a D88 disk now, and so is its edit.
    function editedName(disk) {
        const name = disk.file.name;
        const dot = name.lastIndexOf(".");
        const stem = dot > 0 ? name.slice(0, dot) : name;
        if (disk.from) return `${stem}-edited.d88`;
        return dot > 0 ? `${stem}-edited${name.slice(dot)}` : `${name}-edited`;
    }

    let chosenBlocks = null; // the blocks last put, and the disk they were put into

    function withdrawPut() {
        $("put-console").hidden = true;
        $("put-console").textContent = "";
        $("put-result").textContent = "";
    }

    // A refusal stands alone: nothing an earlier put said stays beside it.
    function refuse(text) {
        chosenBlocks = null;
        withdrawPut();
        $("put-result").textContent = text;
    }

    async function putBack(files) {
        const unknown = files.filter((file) => !blockOf(file.name));
        if (unknown.length > 0) {
            refuse(`${unknown.map((f) => f.name).join(", ")}: not a block's name (${blockNames().join(", ")}).`);
            return;
        }
        const named = files.map((file) => blockOf(file.name));
        const twice = named.find((name, i) => named.indexOf(name) !== i);
        if (twice) {
            refuse(`Two files name ${twice}: choose one of them.`);
            return;
        }
        const disk = page.shown;
        chosenBlocks = { disk, files };
        // Read as the put runs: an option changed later puts the blocks again.
        const options = { clearStatus: $("clear-status").checked, dryRun: $("dry-run").checked };
        withdrawPut();
        page.busy(`Putting ${files.map((f) => f.name).join(", ")} back…`);
        let result;
        try {
            result = await page.ask({ type: "put", options, outName: editedName(disk),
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
            const name = editedName(disk);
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

    // The blocks already chosen are put again with the options as they are now.
    const optionChanged = () => {
        if (chosenBlocks && chosenBlocks.disk === page.shown) putBack(chosenBlocks.files);
    };
    $("clear-status").addEventListener("change", optionChanged);
    $("dry-run").addEventListener("change", optionChanged);
    $("put-files").addEventListener("change", (event) => {
        const files = Array.from(event.target.files);
        event.target.value = ""; // so that the same files can be chosen again
        if (files.length > 0 && page.shown) putBack(files);
    });

    Object.assign(page, { withdrawPut, blockNames, blockOf, putBack });
})();
