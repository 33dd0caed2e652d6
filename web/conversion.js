"use strict";
// d88conv both ways: reading a file that is no D88 image into one, and
// writing the image shown in another format.
(() => {
    const page = self.d88Page;
    const { $, element } = page;

    // What a file of each format d88conv reads is, in words.
    const kFormatWords = {
        imd: "an ImageDisk (IMD) image",
        hfe: "an HFE image, as floppy emulator drives take",
        raw: "a raw sector image",
    };

    function formatWords(format) {
        return kFormatWords[format] || format;
    }

    // A file that is no D88 image may be one d88conv reads (IMD, HFE, a raw
    // image): its own reading decides, and what it makes is shown as a disk.
    // signature is the format its bytes say it is, "" for none.
    function offerReading(file, signature) {
        const offer = $("offer");
        offer.textContent = "";
        const button = element("button", { type: "button", id: "read-other" }, `Read ${file.name} with d88conv`);
        button.addEventListener("click", () => readOther(file, signature));
        offer.append(button, signature ? "." : " if it is an IMD, HFE or raw sector image.");
        offer.hidden = false;
    }

    // A raw image whose size d88conv cannot read a geometry from: the user
    // gives one, and d88conv judges it.
    function askGeometry(file) {
        const field = (id, label) => [element("label", { for: id }, label), " ",
                                      element("input", { id, type: "number", min: "1", required: "", class: "geometry" }), " "];
        const form = element("form", { id: "geometry" },
            ...field("geometry-c", "Cylinders"), ...field("geometry-h", "heads"), ...field("geometry-s", "sectors a track"),
            ...field("geometry-n", "bytes a sector"),
            element("button", { type: "submit" }, "Read it as a raw image of this geometry"));
        form.addEventListener("submit", (event) => {
            event.preventDefault();
            const geometry = ["c", "h", "s", "n"].map((part) => $(`geometry-${part}`).value).join(",");
            readOther(file, "", geometry);
        });
        return form;
    }

    function withdrawOffer() {
        $("offer").hidden = true;
        $("offer").textContent = "";
    }

    async function readOther(file, signature, geometry = "") {
        const name = file.name; // the disk keeps the name the user knows it by
        page.busy(`d88conv is reading ${file.name}…`);
        let result;
        try {
            result = await page.ask({ type: "read", file, outName: name, geometry });
        } catch (error) {
            if (error.message === "overtaken") return;
            page.idle();
            page.setState("done");
            page.restoreShown();
            page.status(error.message === "cancelled" ? "Stopped." : `${file.name} could not be read: ${error.message}`);
            return;
        }
        page.idle();
        if (result.bytes) {
            withdrawOffer();
            const format = signature || "raw";
            await page.choose(new File([result.bytes], name), { format, words: formatWords(format), name });
            return;
        }
        page.restoreShown();
        page.setState("done");
        const said = result.lines.map((line) => line.text).join(" ");
        $("offer").textContent = said || `d88conv read nothing (exit status ${result.exitCode}).`;
        if (!signature) {
            // The button that asked is gone: the focus goes on to the geometry.
            $("offer").append(askGeometry(file));
            $("geometry-c").focus();
        }
        page.status(`d88conv could not read ${file.name} as a disk image.`);
    }


    // ---- Writing another format ----------------------------------------------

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
        return { disk: page.shown, format: $("convert-format").value, image: page.map ? page.map.image : 0 };
    }

    function sameChoice(a, b) {
        return a.disk === b.disk && a.format === b.format && a.image === b.image;
    }

    // d88conv's own words decide: what it lists as lost is shown, and the file
    // is offered only when nothing is lost or the user agrees to the losses
    // listed, for the choice they were listed for.
    async function convert(agreed) {
        if (!page.shown || !page.map) return;
        const choice = agreed || conversionChoice();
        if (agreed && !sameChoice(agreed, conversionChoice())) {
            withdrawConversion();
            return;
        }
        const { disk, format, image } = choice;
        const outName = convertedName(disk.file.name, format, image);
        withdrawConversion();
        page.busy(`Converting image ${image} of ${disk.file.name}…`);
        let result;
        try {
            result = await page.ask({ type: "conv", format, image, lossy: Boolean(agreed), outName });
        } catch (error) {
            if (error.message === "overtaken") return;
            page.idle();
            page.setState("done");
            page.status(error.message === "cancelled" ? "Stopped." : `It could not be converted: ${error.message}`);
            return;
        }
        page.idle();
        if (!sameChoice(choice, conversionChoice())) {
            // The disk, image or format changed while it ran.
            page.setState("done");
            return;
        }
        $("convert-console").hidden = false;
        page.showConsole($("convert-console"), result.lines);
        const out = $("convert-result");
        out.textContent = "";
        document.body.dataset.convExitCode = result.exitCode;
        page.setState("done");
        if (result.bytes) {
            out.append("The converted disk: ", page.download(outName, result.bytes), ` (${result.bytes.length} bytes).`);
            page.status("Converted.");
            return;
        }
        const losses = result.lines.filter((line) => / cannot hold /.test(line.text));
        if (losses.length > 0 && !agreed) {
            const agree = element("button", { type: "button", id: "convert-lossy" },
                                  `Convert image ${image} to ${kExtensions[format]} even so, with these losses`);
            agree.addEventListener("click", () => convert(choice));
            out.append(agree);
            page.status(`${kExtensions[format]} cannot hold all of image ${image}: the losses are listed.`);
            return;
        }
        out.append(`d88conv wrote nothing (exit status ${result.exitCode}).`);
        page.status("Not converted.");
    }

    $("convert-go").addEventListener("click", () => convert(null));
    $("convert-format").addEventListener("change", withdrawConversion);

    Object.assign(page, { formatWords, offerReading, withdrawOffer, withdrawConversion });
})();
