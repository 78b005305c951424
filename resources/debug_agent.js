// The script debugger agent. It runs in a global of its own, in its own
// compartment and invisible to debugging, and drives the application's
// global through the engine's Debugger object. The host gives it:
//   __debuggee            the application's global (a cross-compartment wrapper)
//   __pause(reason)       holds the main thread at a break: 0 go on, 1 stop
//   __pauseOnError(message, url, line, column)  the same for an exception no
//                         frame catches, recorded as the script error first
//   __listedBreakpoints(url)  [[index, line, placed], ...]: the break points
//                         listed for a module
//   __placed(index, actual)    a break point was placed (actual -1: no code)
//   __describe(object)    "(type)" for an object bound to a runtime object, else null
//   __namePath(object)    the dotted names of the runtime objects holding it
// and reads back the object this script ends with.
//
// Invariants: hooks never nest (busy is set while the agent itself runs
// debuggee code and while a break is held); onEnterFrame is set only while a
// step mode is on, so that an idle link leaves the scripts at full speed;
// every frame that got an onStep is in stepFrames until the hooks are cleared.
(function () {
  "use strict";
  const dbg = new Debugger();
  const debuggee = dbg.addDebuggee(__debuggee);

  const BREAK_POINT = 3, BREAK_STEP = 4;
  const MAX_TEXT = 2048;

  let busy = false;

  // url -> array of Debugger.Script (top level and every nested function).
  const moduleScripts = new Map();

  // Small integer ids for frames, environments and objects. 0 is the call
  // object of top-level code. The wrappers are held while the script is
  // stopped; when it goes on they are let go (forget), so the objects a break
  // named do not outlive it. Ids are never given twice in a session: an id
  // of an earlier break names nothing.
  let nextId = 1;
  const idOf = new Map();
  const byId = new Map();
  function idFor(thing) {
    let id = idOf.get(thing);
    if (id === undefined) {
      id = nextId++;
      idOf.set(thing, id);
      byId.set(id, thing);
    }
    return id;
  }
  function frameLive(frame) {
    return frame.onStack !== undefined ? frame.onStack : frame.live;
  }
  // Frames leave the tables when they are gone.
  function pruneFrames() {
    for (const [id, thing] of byId) {
      if (thing instanceof Debugger.Frame && !frameLive(thing)) {
        byId.delete(id);
        idOf.delete(thing);
      }
    }
  }

  // --- line tables and break points ------------------------------------------------

  function collectScripts(script, out) {
    out.push(script);
    for (const child of script.getChildScripts()) collectScripts(child, out);
  }

  function lastLine(scripts) {
    let last = -1;
    for (const s of scripts) last = Math.max(last, s.startLine + s.lineCount - 1);
    return last;
  }

  // The first line at or after the requested one that has break point
  // offsets in some script of the module; -1 past the module.
  function actualLine(scripts, line) {
    const last = lastLine(scripts);
    for (let k = Math.max(line, 0); k <= last; k++) {
      for (const s of scripts) {
        if (k < s.startLine || k > s.startLine + s.lineCount - 1) continue;
        if (s.getLineOffsets(k).length) return k;
      }
    }
    return -1;
  }

  const breakpointHandler = {
    hit(frame) {
      if (busy) return undefined;
      if (lastStop && lastStop.frame === frame && lastStop.offset === frame.offset) {
        // The step that stopped here already showed this place.
        lastStop = null;
        return undefined;
      }
      return holdAt(frame, BREAK_POINT);
    },
  };

  function place(scripts, line) {
    const actual = actualLine(scripts, line);
    if (actual < 0) return -1;
    for (const s of scripts) {
      for (const offset of s.getLineOffsets(actual)) {
        if (!s.getBreakpoints(offset).includes(breakpointHandler)) s.setBreakpoint(offset, breakpointHandler);
      }
    }
    return actual;
  }

  // Places the listed break points of a module: those not placed yet in all
  // its scripts (reporting where they landed), and, for scripts that have
  // just been compiled, all of them.
  function placeListed(url, fresh) {
    const scripts = moduleScripts.get(url);
    if (!scripts) return;
    for (const [index, line, placed] of __listedBreakpoints(url)) {
      if (!placed) __placed(index, place(scripts, line));
      else if (fresh) place(fresh, line);
    }
  }

  dbg.onNewScript = function (script) {
    const url = script.url;
    if (!url || !/^[0-9A-F]{32}(:[0-9]+)?$/.test(url)) return;
    const scripts = [];
    collectScripts(script, scripts);
    const known = moduleScripts.get(url);
    moduleScripts.set(url, known ? known.concat(scripts) : scripts);
    placeListed(url, scripts);
  };

  // --- stepping ------------------------------------------------------------------------

  let stepMode = 0, stepDepth = 0, stepScript = null, stepLine = -1;
  let stepFrames = [];
  let lastStop = null;

  function depthOf(frame) {
    let d = 0;
    for (let f = frame; f; f = f.older) d++;
    return d;
  }

  function lineOf(frame) {
    return frame.script ? frame.script.getOffsetMetadata(frame.offset).lineNumber : -1;
  }

  function stepCondition(depth, script, line) {
    switch (stepMode) {
      case 1:
        return !(script === stepScript && (line === stepLine || stepLine === -1) && depth === stepDepth);
      case 2:
        if (depth < stepDepth) return true;
        return depth === stepDepth && stepLine !== -1 && line !== stepLine;
      case 3:
        return depth < stepDepth;
    }
    return false;
  }

  // A function's header line is passed over when its body lies below it.
  function onHeaderLine(frame, line) {
    const s = frame.script;
    return frame.type === "call" && s.lineCount > 1 && line === s.startLine;
  }

  function onStep() {
    const frame = this;
    if (busy || stepMode === 0 || !frame.script) return undefined;
    const meta = frame.script.getOffsetMetadata(frame.offset);
    if (!meta.isStepStart) return undefined;
    if (onHeaderLine(frame, meta.lineNumber)) return undefined;
    if (!stepCondition(depthOf(frame), frame.script, meta.lineNumber)) return undefined;
    setStepMode(0);
    lastStop = { frame, offset: frame.offset };
    return holdAt(frame, BREAK_STEP);
  }

  function watch(frame) {
    if (!frame.script || frame.onStep === onStep) return;
    frame.onStep = onStep;
    stepFrames.push(frame);
  }

  function onEnterFrame(frame) {
    if (busy || stepMode === 0) return;
    const depth = depthOf(frame);
    if (stepMode === 1 || (stepMode === 2 && depth <= stepDepth) || (stepMode === 3 && depth < stepDepth))
      watch(frame);
  }

  function clearStepHooks() {
    for (const f of stepFrames) {
      if (frameLive(f)) {
        f.onStep = undefined;
        f.onPop = undefined;
      }
    }
    stepFrames = [];
    dbg.onEnterFrame = undefined;
  }

  // Records where the step begins (the newest frame, if any) and sets the
  // hooks that look for its end.
  function setStepMode(mode) {
    clearStepHooks();
    stepMode = mode;
    if (mode === 0) return;
    const top = dbg.getNewestFrame();
    stepScript = top ? top.script : null;
    stepDepth = top ? depthOf(top) : 0;
    stepLine = top ? lineOf(top) : -1;
    let f = top;
    if (mode === 3 && f) f = f.older;
    for (; f; f = f.older) watch(f);
    dbg.onEnterFrame = onEnterFrame;
  }

  // --- breaks --------------------------------------------------------------------------

  function holdAt(frame, reason) {
    busy = true;
    let action;
    try {
      pruneFrames();
      action = __pause(reason);
    } finally {
      busy = false;
    }
    // Stop: the running script ends.
    return action === 1 ? null : undefined;
  }

  // An exception that no frame on the stack catches breaks where it was
  // thrown, while its frames are live (the first frame it unwinds); the
  // frames it unwinds after that are the same error.
  let unwinding = null;
  function caught(frame) {
    for (let f = frame; f; f = f.older) {
      if (f.script && f.script.isInCatchScope(f.offset)) return true;
    }
    return false;
  }
  dbg.onExceptionUnwind = function (frame, value) {
    if (busy || !frame.script) return undefined;
    if (unwinding && unwinding.value === value && unwinding.next === frame) {
      unwinding.next = frame.older;
      return undefined;
    }
    unwinding = null;
    if (caught(frame)) return undefined;
    unwinding = { value, next: frame.older };
    let line = lineOf(frame), column = 0;
    const meta = frame.script.getOffsetMetadata(frame.offset);
    if (meta && meta.columnNumber > 0) column = meta.columnNumber - 1;
    if (value instanceof Debugger.Object) {
      try {
        const raw = value.unsafeDereference();
        if (typeof raw.lineNumber === "number") line = raw.lineNumber;
        if (typeof raw.columnNumber === "number" && raw.columnNumber > 0) column = raw.columnNumber - 1;
      } catch (x) {
        // The frame's position stands.
      }
    }
    busy = true;
    let action;
    try {
      pruneFrames();
      action = __pauseOnError(errorText(value), frame.script.url || "", line, column);
    } finally {
      busy = false;
    }
    return action === 1 ? null : undefined;
  };

  // --- call stack, variables, evaluation -----------------------------------------------

  function cut(text) {
    text = String(text);
    return text.length > MAX_TEXT ? text.substring(0, MAX_TEXT) : text;
  }

  // A function's name as scripts read it: the name it was declared with, or
  // else the one the engine gave it from where it was defined (the property
  // of an object literal, the variable it initialises), which a script may
  // have replaced; "" for a function defined without either. The engine's
  // guesses for display ("a.f", "outer/<") are no names. A proxy is not
  // asked: that would run its handler.
  function functionName(fn) {
    if (typeof fn.name === "string") return fn.name;
    if (fn.isProxy) return "";
    const own = fn.getOwnPropertyDescriptor("name");
    return own && typeof own.value === "string" ? own.value : "";
  }

  function describe(value) {
    if (!(value instanceof Debugger.Object)) return value;
    const named = __describe(value.unsafeDereference());
    if (named !== null) return named;
    if (value.callable) return "(function " + functionName(value) + ")";
    if (value.class === "Array") return "(Array)";
    return "(" + value.class + ")";
  }

  function functionEnvironment(env) {
    for (let e = env; e; e = e.parent) {
      if (e.calleeScript || e.callee) return e;
    }
    return null;
  }

  function callObjectId(frame) {
    if (frame.type !== "call" || !frame.environment) return 0;
    return idFor(frame.environment);
  }

  function thisId(frame) {
    const t = frame.this;
    return t instanceof Debugger.Object ? idFor(t) : 0;
  }

  function callStack() {
    pruneFrames();
    const out = [];
    for (let f = dbg.getNewestFrame(); f; f = f.older) {
      if (!f.script) continue;
      const t = f.this;
      let path = "";
      if (t instanceof Debugger.Object) path = __namePath(t.unsafeDereference());
      const name = f.type === "call" && f.callee ? functionName(f.callee) : "";
      out.push([f.script.url || "", name, lineOf(f), path, callObjectId(f), thisId(f), idFor(f)]);
    }
    return out;
  }

  function topIds() {
    const top = dbg.getNewestFrame();
    if (!top) return [-1, -1];
    return [callObjectId(top), thisId(top)];
  }

  // An object value whose own enumerable members include one that is not a
  // function.
  function hasListable(obj) {
    let found = false;
    enumerableOwn(obj, (name, desc) => {
      if ("value" in desc && desc.value instanceof Debugger.Object && desc.value.callable) return false;
      found = true;
      return true;
    });
    return found;
  }

  // Calls visit(name, descriptor) for the object's own enumerable
  // properties in definition order, until it answers true.
  function enumerableOwn(obj, visit) {
    let names;
    try {
      names = obj.getOwnPropertyNames();
    } catch (e) {
      return;
    }
    for (const name of names) {
      let desc;
      try {
        desc = obj.getOwnPropertyDescriptor(name);
      } catch (e) {
        continue;
      }
      if (desc && desc.enumerable && visit(name, desc)) return;
    }
  }

  function item(flags, name, value, items) {
    if (value instanceof Debugger.Object) {
      if (value.callable) return;
      flags |= 0x40;
      if (hasListable(value)) flags |= 0x100;
      items.push([flags, cut(name), cut(describe(value)), idFor(value)]);
      return;
    }
    if (value && typeof value === "object" && value.optimizedOut) value = "(optimized out)";
    if (typeof value === "string") value = cut(value);
    items.push([flags, cut(name), value]);
  }

  function environmentItems(env, items) {
    const top = functionEnvironment(env);
    const callee = top ? top.calleeScript || top.callee : null;
    const params = callee && callee.parameterNames ? callee.parameterNames : [];
    const scopes = [];
    for (let e = env; e; e = e.parent) {
      scopes.unshift(e);
      if (e === top || !top) break;
    }
    for (const e of scopes) {
      for (const name of e.names()) {
        if (name === "arguments" || name === "this") continue;
        let value;
        try {
          value = e.getVariable(name);
        } catch (x) {
          continue;
        }
        const flags = 0x1 | (params.includes(name) ? 0x8 : 0x10);
        item(flags, name, value, items);
      }
    }
  }

  function objectItems(obj, items) {
    enumerableOwn(obj, (name, desc) => {
      let flags = 0x1;
      if (!desc.configurable) flags |= 0x4;
      let value;
      if ("value" in desc) {
        if (!desc.writable) flags |= 0x2;
        value = desc.value;
      } else if (desc.get) {
        if (!desc.set) flags |= 0x2;
        const c = desc.get.call(obj);
        if (c && "return" in c) value = c.return;
        else if (c && "throw" in c) {
          flags |= 0x20;
          value = errorText(c.throw);
        } else return false;
      } else {
        value = undefined;
      }
      item(flags, name, value, items);
      return false;
    });
  }

  // The variables of an id: a call object (the locals and arguments of its
  // function) or an object (its enumerable members that are not
  // functions), in definition order, from first on, at most count (-1: all).
  function variables(id, first, count) {
    if (id === 0) return [];
    const thing = byId.get(id);
    if (thing === undefined) return [];
    const items = [];
    busy = true;
    try {
      if (thing instanceof Debugger.Environment) environmentItems(thing, items);
      else if (thing instanceof Debugger.Object) objectItems(thing, items);
    } finally {
      busy = false;
    }
    const end = count < 0 ? items.length : Math.min(items.length, first + count);
    const out = items.slice(first, end);
    if (out.length) out[out.length - 1][0] |= 0x80;
    return out;
  }

  function errorText(value) {
    if (!(value instanceof Debugger.Object)) return cut(String(value));
    try {
      const raw = value.unsafeDereference();
      if (raw && typeof raw.message === "string") return cut(raw.message);
    } catch (e) {
      // Fall through to the object's description.
    }
    return cut(describe(value));
  }

  function evaluate(frameId, code) {
    let completion;
    busy = true;
    try {
      if (frameId === -1) {
        completion = debuggee.executeInGlobal(code);
      } else {
        const frame = byId.get(frameId);
        if (!(frame instanceof Debugger.Frame) || !frameLive(frame)) return { err: "No such frame", line: 0, col: 0 };
        completion = frame.eval(code);
      }
    } finally {
      busy = false;
    }
    if (completion === null) return { err: "Evaluation was ended", line: 0, col: 0 };
    if ("return" in completion) {
      const v = completion.return;
      return { res: v instanceof Debugger.Object ? cut(describe(v)) : typeof v === "string" ? cut(v) : v };
    }
    const e = completion.throw;
    let line = 0, col = 0;
    if (e instanceof Debugger.Object) {
      try {
        const raw = e.unsafeDereference();
        if (typeof raw.lineNumber === "number") line = raw.lineNumber;
        // The token's offset from the line start: the compiler's syntax
        // errors count so, errors thrown while running count from 1.
        if (typeof raw.columnNumber === "number")
          col = raw.name === "SyntaxError" || raw.columnNumber === 0 ? raw.columnNumber : raw.columnNumber - 1;
      } catch (x) {
        // Position unknown.
      }
    }
    return { err: errorText(e), line, col };
  }

  function placeAll() {
    for (const url of moduleScripts.keys()) placeListed(url, null);
  }

  function clearModule(url) {
    const scripts = moduleScripts.get(url);
    if (!scripts) return;
    for (const s of scripts) s.clearAllBreakpoints();
  }

  function clearAll() {
    dbg.clearAllBreakpoints();
  }

  function forget() {
    idOf.clear();
    byId.clear();
  }

  function shutdown() {
    clearStepHooks();
    stepMode = 0;
    dbg.clearAllBreakpoints();
    dbg.onNewScript = undefined;
    dbg.removeAllDebuggees();
    idOf.clear();
    byId.clear();
    moduleScripts.clear();
  }

  return {
    setStepMode,
    callStack,
    topIds,
    variables,
    evaluate,
    placeAll,
    clearModule,
    clearAll,
    forget,
    shutdown,
  };
})();
