// Helpers kept in a file of their own, shared by the application's modules.
function addUp(a, b) {
    return a + b;
}

function labelOf(text) {
    return "[" + text + "]";
}
