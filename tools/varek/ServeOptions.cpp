// varek serve's option table, shared by the varek program, which lists it
// in its help, manual page and completion, and the server program, which
// answers the requests.

#include "Commands.h"

namespace varek::cli {

Command ServeCommandRunning(int (*run)(const Invocation& call)) {
    return {"serve",
            nullptr,
            "",
            "answer render, resolve and values over HTTP, on every core",
            Needs::Fonts,
            {
                {"db", ValueKind::File, "ARCHIVE", "the drawing archive: a file or a postgresql:// URI"},
                {"bitmaps", ValueKind::Folder, "DIR", "the bitmaps' base folder, ending in /"},
                {"listen", ValueKind::Text, "HOST:PORT", "the address to listen on (127.0.0.1:8080)"},
                {"j", ValueKind::Text, "N", "requests drawn at once (the number of cores)"},
                {"max-requests", ValueKind::Text, "N", "connections served at once (64)"},
                {"queue", ValueKind::Text, "N", "connections waiting beyond those; more get 503 (256)"},
                {"timeout", ValueKind::Text, "S", "seconds a request may take (30)"},
                {"max-pixels", ValueKind::Text, "N", "the largest picture, width times height (16000000)"},
                {"max-request-bytes", ValueKind::Text, "N", "the longest request line and body (8192)"},
                {"max-age", ValueKind::Text, "S", "seconds a cache may keep an answer unasked (0)"},
            },
            run};
}

}  // namespace varek::cli
