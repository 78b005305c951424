// A module of its own file, found through {appdir}: UTF-8 text.
function libGreeting() { return "héllo €"; }
