// The JavaScript API of the macwp module, for this page and any other:
//
//   await window.macwp.ready;
//   const bytes = await window.macwp.convert(uint8array, "html", "letter.wp");
//   const verdict = await window.macwp.identify(uint8array, "letter.wp");
//   const facts = await window.macwp.info(uint8array, "letter.wp");
//
// convert(bytes, format[, name]) resolves to a Uint8Array of exactly the
// bytes the macwp command writes for that format ("text", "html",
// "events", and the others of the command); `name` is the document's file
// name, which the HTML page takes as its title ("stdin" when none is given,
// as for `macwp html - < file`).  It rejects with an Error whose
// `messages` list what went wrong; a damaged document still converts, and
// the result then carries `.formatErrors`.  Nothing leaves the page.
(function (global) {
  "use strict";
  let module = null;
  const ready = createMacwpModule().then(function (m) {
    module = m;
    return global.macwp;
  });

  function withBytes(bytes, work) {
    const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    const at = module._malloc(Math.max(1, data.length));
    try {
      module.HEAPU8.set(data, at);
      return work(at, data.length);
    } finally {
      module._free(at);
    }
  }

  function withString(text, work) {
    const size = module.lengthBytesUTF8(text) + 1;
    const at = module._malloc(size);
    try {
      module.stringToUTF8(text, at, size);
      return work(at);
    } finally {
      module._free(at);
    }
  }

  function lines(text) {
    return text.split("\n").filter(function (l) { return l.length > 0; });
  }

  function convertNow(bytes, format, name) {
    return withBytes(bytes, function (data, size) {
      return withString(format, function (f) {
        return withString(name === undefined ? "stdin" : String(name), function (title) {
          const status = module._macwp_convert(data, size, f, title);
          const messages = lines(module.UTF8ToString(module._macwp_messages()));
          try {
            if (status === 2) {
              const error = new Error(messages.join("; ") || "the conversion failed");
              error.messages = messages;
              throw error;
            }
            const length = module._macwp_result_size();
            const out = new Uint8Array(module.HEAPU8.buffer, module._macwp_result(), length).slice();
            out.formatErrors = status === 1 ? messages : [];
            return out;
          } finally {
            module._macwp_release();
          }
        });
      });
    });
  }

  // The object the command's JSON form gives, from one of the metadata
  // entry points.
  function describeNow(entry, bytes, name) {
    return withBytes(bytes, function (data, size) {
      return withString(name === undefined ? "document" : String(name), function (n) {
        const status = module[entry](data, size, n);
        try {
          if (status !== 0) {
            const messages = lines(module.UTF8ToString(module._macwp_messages()));
            const error = new Error(messages.join("; ") || "the file cannot be read");
            error.messages = messages;
            throw error;
          }
          const length = module._macwp_result_size();
          const text = new TextDecoder().decode(new Uint8Array(module.HEAPU8.buffer, module._macwp_result(), length));
          return JSON.parse(text);
        } finally {
          module._macwp_release();
        }
      });
    });
  }

  global.macwp = {
    ready: ready,
    // The objects of `macwp identify --json` and `macwp info --json`.
    identify: function (bytes, name) {
      return ready.then(function () { return describeNow("_macwp_identify", bytes, name); });
    },
    info: function (bytes, name) {
      return ready.then(function () { return describeNow("_macwp_info", bytes, name); });
    },
    // [{name: "text", extension: ".txt", binary: false, mediaType: "text/plain; charset=utf-8"}, ...]:
    // the formats convert takes, from the command's own table.
    formats: function () {
      return ready.then(function () {
        return lines(module.UTF8ToString(module._macwp_formats())).map(function (l) {
          const [name, extension, kind, mediaType] = l.split("\t");
          return { name: name, extension: extension, binary: kind === "binary", mediaType: mediaType };
        });
      });
    },
    convert: function (bytes, format, name) {
      return ready.then(function () { return convertNow(bytes, format, name); });
    },
  };
})(typeof window !== "undefined" ? window : globalThis);
