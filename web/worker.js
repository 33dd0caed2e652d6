// The page's worker: holds the WebAssembly module and the chosen disk, runs
// d88cut, d88ls and d88put on it in the in-memory file system, and answers the
// page with what they printed, wrote and reported. It decides nothing about
// the disk itself. Runs after the module's script, inside one function.
const kChunk = 1 << 20;

let wasm = null;
let written = []; // [stream, byte] as the programs write them
let run = 0;
let disk = null; // the chosen disk's path while it is the page's
let diskName = null; // and the name the page knows it by
let diskFile = null; // the file it was read from: { name, size, lastModified }
let cutFolder = null; // where d88cut wrote its files
let listing = null; // d88ls --json of it

function answer(message, transfer) {
    self.postMessage(message, transfer || []);
}

// The console a line at a time, in UTF-8 as the programs write it here (file
// names, and their own words), with the worker's paths given the names the
// page knows: names is [[path, name], ...].
const kUtf8 = new TextDecoder("utf-8");
const kSjisText = new TextDecoder("shift_jis");

// A line as the programs print it: UTF-8, with a disk's own name quoted and
// its bytes past ASCII written \xNN: those are Shift_JIS, shown as the map
// header shows the name.
function decodeLine(bytes) {
    return kUtf8.decode(bytes).replace(/"([\x20-\x7E]*?)"/g, (quoted, inner) => {
        if (!/\\x[0-9A-F]{2}/.test(inner)) return quoted;
        const raw = [];
        for (let i = 0; i < inner.length; ++i) {
            const escape = /^\\x([0-9A-F]{2})/.exec(inner.slice(i, i + 4));
            if (escape) {
                raw.push(parseInt(escape[1], 16));
                i += 3;
            } else {
                raw.push(inner.charCodeAt(i));
            }
        }
        return `"${kSjisText.decode(Uint8Array.from(raw))}"`;
    });
}

function consoleLines(names = []) {
    const lines = [];
    const pending = { out: [], err: [] };
    const finish = (stream) => {
        let text = decodeLine(Uint8Array.from(pending[stream]));
        for (const [from, to] of names) text = text.split(from).join(to);
        lines.push({ stream, text });
        pending[stream] = [];
    };
    for (const [stream, byte] of written) {
        if (byte === 10) finish(stream);
        else pending[stream].push(byte);
    }
    for (const stream of ["out", "err"]) if (pending[stream].length > 0) finish(stream);
    written = [];
    return lines;
}

// The file's bytes, read by the stream straight into their one array, telling
// the page how far it got: no piece of them is held beside it, not even as
// garbage.
async function readAll(id, file) {
    let bytes = new Uint8Array(file.size);
    let done = 0;
    try {
        const reader = file.stream().getReader({ mode: "byob" });
        while (done < bytes.length) {
            const { value, done: ended } =
                await reader.read(new Uint8Array(bytes.buffer, done, Math.min(kChunk, bytes.length - done)));
            bytes = new Uint8Array(value.buffer);
            if (ended) break;
            done += value.byteLength;
            answer({ type: "progress", id, done, total: bytes.length });
        }
        const rest = await reader.read(new Uint8Array(1));
        if (!rest.done) done = -1;
        reader.releaseLock();
    } catch {
        // The browser calls it a network error; nothing goes over a network.
        throw new Error("it is no longer there, or no longer readable, since it was chosen");
    }
    if (done !== bytes.length) throw new Error("it changed while it was read");
    return bytes;
}

function readText(path) {
    const text = new TextDecoder().decode(wasm.FS.readFile(path));
    wasm.FS.unlink(path);
    return text;
}

// A file the programs wrote, handed over as the file system holds it: the
// page gets the bytes, and the worker keeps no copy.
function takeFile(path) {
    const node = wasm.FS.lookupPath(path).node;
    const bytes = node.contents && node.contents.subarray ? node.contents.subarray(0, node.usedBytes) : wasm.FS.readFile(path);
    wasm.FS.unlink(path);
    return bytes;
}

function removeFolder(dir) {
    for (const name of wasm.FS.readdir(dir)) if (name !== "." && name !== "..") wasm.FS.unlink(`${dir}/${name}`);
    wasm.FS.rmdir(dir);
}

function files(dir) {
    const names = wasm.FS.readdir(dir).filter((name) => name !== "." && name !== "..");
    return names.map((name) => ({ name, bytes: wasm.FS.readFile(`${dir}/${name}`) }));
}

// Writes bytes at path, the file system keeping them as they are: a dump is
// held once.
function keep(path, bytes) {
    wasm.FS.writeFile(path, bytes, { canOwn: true });
}

function sameFile(a, b) {
    return a && b && a.name === b.name && a.size === b.size && a.lastModified === b.lastModified;
}

async function cut(id, file) {
    const bytes = await readAll(id, file);
    answer({ type: "progress", id, done: bytes.length, total: bytes.length });
    const fs = wasm.FS;
    fs.chdir("/");
    if (disk) fs.unlink(disk);
    if (cutFolder) removeFolder(cutFolder);
    const n = ++run;
    const dir = `/run${n}`;
    disk = `/disk${n}.d88`;
    diskName = file.name;
    diskFile = { name: file.name, size: file.size, lastModified: file.lastModified };
    cutFolder = dir;
    keep(disk, bytes);
    fs.mkdir(dir);
    fs.chdir(dir);
    written = [];
    const exitCode = wasm.ccall("WebCut", "number", ["string", "string"], [disk, "/report.json"]);
    if (exitCode < 0) throw new Error("the blocks' report could not be written");
    const lines = consoleLines([[disk, diskName]]);
    const report = JSON.parse(readText("/report.json"));
    listing = JSON.parse(listImage(0));
    consoleLines(); // what d88ls said of a file it could not open is in the console already
    const cutFiles = files(dir);
    // The page gets the tracks of one image at a time: a file of many images
    // has more sectors than a page can take in at once.
    const images = listing.images.map(({ tracks, ...facts }) => facts);
    const tracks = listing.images.length > 0 ? listing.images[0].tracks : null;
    listing = { ...listing, images };
    // The format other than D88 that the file's own bytes say it is, if any.
    const signature = wasm.ccall("WebSignature", "string", ["string"], [disk]);
    answer({ type: "cut", id, exitCode, lines, report, listing, tracks, signature,
             files: cutFiles }, cutFiles.map((f) => f.bytes.buffer));
}

function list(path, json) {
    const status = wasm.ccall("WebList", "number", ["string", "string", "number"],
                              [path, "/listing", json]);
    if (status < 0) throw new Error("the listing could not be written");
    return readText("/listing");
}

// The listing with the tracks of one image: those of the others are never
// held at once.
function listImage(index) {
    if (wasm.ccall("WebListImage", "number", ["string", "string", "number"], [disk, "/listing", index]) < 0)
        throw new Error("the listing could not be written");
    return readText("/listing");
}

function image(id, index) {
    const one = JSON.parse(listImage(index)).images[index];
    answer({ type: "image", id, index, tracks: (one && one.tracks) || null });
}

function text(id) {
    const listed = list(disk, 0);
    consoleLines();
    answer({ type: "text", id, text: listed });
}

function sector(id, image, track, index) {
    const status = wasm.ccall("WebSector", "number",
                                ["string", "number", "number", "number", "string", "string"],
                                [disk, image, track, index, "/words.json", "/data"]);
    if (status < 0) throw new Error("the sector could not be read");
    const words = JSON.parse(readText("/words.json"));
    const bytes = wasm.FS.readFile("/data");
    wasm.FS.unlink("/data");
    answer({ type: "sector", id, image, track, index, words, bytes }, [bytes.buffer]);
}

async function put(id, blocks, options, outName) {
    const fs = wasm.FS;
    const n = ++run;
    const dir = `/put${n}`;
    const out = `/put${n}/new.d88`;
    fs.mkdir(dir);
    for (const block of blocks) {
        keep(`${dir}/${block.name}`, new Uint8Array(await block.file.arrayBuffer()));
    }
    written = [];
    const exitCode = wasm.ccall("WebPut", "number", ["string", "string", "string", "number", "number"],
                                  [disk, dir, out, options.clearStatus ? 1 : 0, options.dryRun ? 1 : 0]);
    const lines = consoleLines([[out, outName], [disk, diskName], [`${dir}/`, ""], [dir, "the folder of the blocks"]]);
    let bytes = null;
    if (exitCode === 0 && fs.analyzePath(out).exists) {
        bytes = takeFile(out);
    }
    removeFolder(dir);
    answer({ type: "put", id, exitCode, lines, bytes }, bytes ? [bytes.buffer] : []);
}

function conv(id, format, image, lossy, outName) {
    const fs = wasm.FS;
    const n = ++run;
    const dir = `/conv${n}`;
    const out = `${dir}/out`;
    fs.mkdir(dir);
    written = [];
    const exitCode = wasm.ccall("WebConv", "number", ["string", "string", "string", "number", "number", "string"],
                                [disk, out, format, image, lossy ? 1 : 0, ""]);
    const lines = consoleLines([[out, outName], [disk, diskName]]);
    let bytes = null;
    if (exitCode === 0 && fs.analyzePath(out).exists) bytes = takeFile(out);
    removeFolder(dir);
    answer({ type: "conv", id, exitCode, lines, bytes }, bytes ? [bytes.buffer] : []);
}

// The dumps of one disk, compared and merged in a folder of their own: each
// other against the first by d88diff, and all of them by d88merge, the first
// as BASE. The files given stay as they are.
// The dumps of one disk, compared and merged in a folder of their own: each
// other against the base by d88diff, and all of them by d88merge, the base
// as BASE. The files given stay as they are; the disk shown is not held
// twice. A file that is no disk is said first, and nothing is compared.
async function dumps(id, given, base, mergedName) {
    const fs = wasm.FS;
    const n = ++run;
    const dir = `/dumps${n}`;
    fs.mkdir(dir);
    const names = [];
    for (const [i, file] of given.entries()) {
        const name = names.includes(file.name) ? `${i + 1}-${file.name}` : file.name;
        names.push(name);
        if (disk && sameFile(file, diskFile)) fs.symlink(disk, `${dir}/${name}`);
        else keep(`${dir}/${name}`, new Uint8Array(await file.arrayBuffer()));
    }
    fs.chdir(dir);
    const notDisk = names.find((name) => wasm.ccall("WebIsDisk", "number", ["string"], [name]) === 0);
    if (notDisk !== undefined) {
        fs.chdir("/");
        removeFolder(dir);
        answer({ type: "dumps", id, names, notDisk });
        return;
    }
    const order = [names[base], ...names.filter((_, i) => i !== base)];
    const diffs = [];
    for (const other of order.slice(1)) {
        written = [];
        const exitCode = wasm.ccall("WebDiff", "number", ["string", "string", "string"],
                                    [order[0], other, "/diff.json"]);
        const lines = consoleLines();
        const records = exitCode < 0 ? [] : readText("/diff.json").split("\n").filter((l) => l).map((l) => JSON.parse(l));
        diffs.push({ a: order[0], b: other, exitCode, lines, records });
    }
    written = [];
    const out = "merged.d88";
    const exitCode = wasm.ccall("WebMerge", "number", ["string", "string"], [out, order.join("\n")]);
    const lines = consoleLines([[out, mergedName]]);
    const bytes = fs.analyzePath(out).exists ? takeFile(out) : null;
    fs.chdir("/");
    removeFolder(dir);
    answer({ type: "dumps", id, names: order, diffs, merge: { exitCode, lines, bytes } }, bytes ? [bytes.buffer] : []);
}

// A file that is no D88 image, read by d88conv as the format its bytes tell,
// or as a raw image of the geometry given ("" for none), into a D88 disk the
// page can then show.
async function read(id, file, outName, geometry) {
    const fs = wasm.FS;
    const n = ++run;
    const dir = `/read${n}`;
    fs.mkdir(dir);
    const name = file.name.includes("/") || file.name === "" ? "disk" : file.name;
    keep(`${dir}/${name}`, new Uint8Array(await file.arrayBuffer()));
    const out = `${dir}/${outName}.out`;
    written = [];
    const exitCode = wasm.ccall("WebConv", "number", ["string", "string", "string", "number", "number", "string"],
                                [`${dir}/${name}`, out, "d88", 0, 0, geometry || ""]);
    const lines = consoleLines([[out, outName], [`${dir}/`, ""]]);
    const bytes = exitCode === 0 && fs.analyzePath(out).exists ? takeFile(out) : null;
    removeFolder(dir);
    answer({ type: "read", id, exitCode, lines, bytes }, bytes ? [bytes.buffer] : []);
}

// The files on an image, as d88fs lists them, each with its sectors.
function filesOf(id, image) {
    written = [];
    const exitCode = wasm.ccall("WebFiles", "number", ["string", "number", "string"], [disk, image, "/files.json"]);
    const lines = consoleLines([[disk, diskName]]);
    const records = exitCode < 0 ? [] : readText("/files.json").split("\n").filter((l) => l).map((l) => JSON.parse(l));
    answer({ type: "files", id, image, exitCode, lines, records });
}

// One file's bytes as d88fs cat writes them, and its warnings.
function fileBytes(id, image, name) {
    written = [];
    const exitCode = wasm.ccall("WebFileBytes", "number", ["string", "number", "string", "string"],
                                [disk, image, name, "/file.bytes"]);
    const lines = consoleLines([[disk, diskName]]);
    const bytes = exitCode === 0 ? takeFile("/file.bytes") : null;
    if (!bytes && wasm.FS.analyzePath("/file.bytes").exists) wasm.FS.unlink("/file.bytes");
    answer({ type: "file", id, image, name, exitCode, lines, bytes }, bytes ? [bytes.buffer] : []);
}

async function handle(message) {
    try {
        if (message.type === "cut") await cut(message.id, message.file);
        else if (message.type === "dumps") await dumps(message.id, message.files, message.base || 0, message.mergedName);
        else if (message.type === "read") await read(message.id, message.file, message.outName, message.geometry);
        else if (!disk) throw new Error("no disk has been read");
        else if (message.type === "sector") sector(message.id, message.image, message.track, message.index);
        else if (message.type === "put") await put(message.id, message.blocks, message.options || {}, message.outName);
        else if (message.type === "image") image(message.id, message.index);
        else if (message.type === "text") text(message.id);
        else if (message.type === "files") filesOf(message.id, message.image);
        else if (message.type === "file") fileBytes(message.id, message.image, message.name);
        else if (message.type === "conv") conv(message.id, message.format, message.image, message.lossy, message.outName);
    } catch (error) {
        answer({ type: "failed", id: message.id, reason: String(error && error.message || error) });
    }
}

// One message at a time, in order: a sector is read from the disk that the
// cut before it chose.
let queue = Promise.resolve();
const pending = [];
self.onmessage = (event) => {
    if (wasm) queue = queue.then(() => handle(event.data));
    else pending.push(event.data);
};

createD88Module({
    preRun: [(m) => m.FS.init(null,
        (byte) => { if (byte !== null) written.push(["out", byte]); },
        (byte) => { if (byte !== null) written.push(["err", byte]); })],
}).ready.then((m) => {
    wasm = m;
    // The extensions that name each format, [[extension, format], ...], from
    // the formats' own table.
    const told = wasm.ccall("WebExtensions", "number", ["string"], ["/extensions.json"]) === 0;
    answer({ type: "ready", extensions: told ? JSON.parse(readText("/extensions.json")) : [] });
    for (const message of pending.splice(0)) queue = queue.then(() => handle(message));
}, (error) => answer({ type: "failed", id: 0, reason: `the module could not start: ${error}` }));
