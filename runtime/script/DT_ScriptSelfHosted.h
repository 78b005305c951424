// The engine's self-hosted code (its built-in library written in script),
// parsed once and kept in the runtime cache: later starts decode it instead
// of parsing it again.
#pragma once

struct JSContext;

// Initialises the context's self-hosted code from the kept copy, or parses it
// and keeps the result. False when a kept copy was refused (the caller then
// makes a fresh context and parses); the refused copy is removed.
bool InitSelfHostedCodeKept(JSContext* cx);
