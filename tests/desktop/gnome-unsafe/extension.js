/* The desktop cases' sessions only: the shell's unsafe mode, so that the
 * harness can ask the shell itself (Eval) where windows are. */
'use strict';

function init() {
    return {
        enable() { global.context.unsafe_mode = true; },
        disable() { global.context.unsafe_mode = false; },
    };
}
