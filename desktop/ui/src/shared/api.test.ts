import { describe, expect, it } from "vitest";

import { installFakeVellora } from "../test/fakeVellora";
import { api } from "./api";

describe("api", () => {
  // Every method calls its command with exactly these argument keys.
  it.each<[string, (a: typeof api) => Promise<unknown>, string, object]>([
    ["scripts", (a) => a.scripts(), "scripts", {}],
    ["script", (a) => a.script("s1"), "script", { id: "s1" }],
    ["createScript", (a) => a.createScript(), "create_script", {}],
    ["saveScript", (a) => a.saveScript("s1", "T", "B"), "save_script", { id: "s1", title: "T", body: "B" }],
    ["deleteScript", (a) => a.deleteScript("s1"), "delete_script", { id: "s1" }],
    ["importFile", (a) => a.importFile("/x.txt"), "import_file", { path: "/x.txt" }],
    ["appearance", (a) => a.appearance(), "appearance", {}],
    ["saveAppearance", (a) => a.saveAppearance({ bold: false } as never), "save_appearance", { appearance: { bold: false } }],
    ["resetAppearance", (a) => a.resetAppearance(), "reset_appearance", {}],
    ["updateReady", (a) => a.updateReady(), "update_ready", {}],
    ["updateRestart", (a) => a.updateRestart(), "update_restart", {}],
    ["voicePrepare", (a) => a.voicePrepare("s1"), "voice_prepare", { scriptId: "s1" }],
    ["voiceListen", (a) => a.voiceListen(12), "voice_listen", { offset: 12 }],
    ["voicePause", (a) => a.voicePause(), "voice_pause", {}],
    ["voiceSeek", (a) => a.voiceSeek(7), "voice_seek", { offset: 7 }],
    ["voiceStatus", (a) => a.voiceStatus(), "voice_status", {}],
    ["pacerStart", (a) => a.pacerStart(40, 10, 2.5), "pacer_start", { lineHeight: 40, position: 10, readingSpeed: 2.5 }],
    ["pacerReaderAt", (a) => a.pacerReaderAt(120, 1000), "pacer_reader_at", { at: 120, nowMs: 1000 }],
    ["pacerTick", (a) => a.pacerTick(1016), "pacer_tick", { nowMs: 1016 }],
    ["pacerReset", (a) => a.pacerReset(0), "pacer_reset", { position: 0 }],
    ["pacerStop", (a) => a.pacerStop(), "pacer_stop", {}],
    ["overlayOpen", (a) => a.overlayOpen("s1"), "overlay_open", { scriptId: "s1" }],
    ["overlayClose", (a) => a.overlayClose(), "overlay_close", {}],
    ["overlayScript", (a) => a.overlayScript(), "overlay_script", {}],
  ])("%s", async (_, call, cmd, args) => {
    const fake = installFakeVellora().answer(cmd, "answer");
    await expect(call(api)).resolves.toBe("answer");
    expect(fake.calls.map((c) => [c.cmd, c.args])).toEqual([[cmd, args]]);
  });

  it("passes a command's error through unchanged", async () => {
    installFakeVellora().answer("script", () => {
      throw "That script no longer exists.";
    });
    await expect(api.script("gone")).rejects.toBe("That script no longer exists.");
  });
});
