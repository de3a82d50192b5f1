// One method per back-end command, called with exactly its argument keys.
import type { Appearance, Script, UpdateInfo, VoiceStatus } from "./types";
import { invoke } from "./vellora";

export const api = {
  scripts: () => invoke<Script[]>("scripts"),
  script: (id: string) => invoke<Script>("script", { id }),
  createScript: () => invoke<Script>("create_script"),
  saveScript: (id: string, title: string, body: string) => invoke<Script>("save_script", { id, title, body }),
  deleteScript: (id: string) => invoke<null>("delete_script", { id }),
  importFile: (path: string) => invoke<Script>("import_file", { path }),
  appearance: () => invoke<Appearance>("appearance"),
  saveAppearance: (appearance: Appearance) => invoke<Appearance>("save_appearance", { appearance }),
  resetAppearance: () => invoke<Appearance>("reset_appearance"),
  updateReady: () => invoke<UpdateInfo>("update_ready"),
  updateRestart: () => invoke<null>("update_restart"),
  voicePrepare: (scriptId: string) => invoke<null>("voice_prepare", { scriptId }),
  voiceListen: (offset: number) => invoke<number>("voice_listen", { offset }),
  voicePause: () => invoke<null>("voice_pause"),
  voiceSeek: (offset: number) => invoke<number>("voice_seek", { offset }),
  voiceStatus: () => invoke<VoiceStatus>("voice_status"),
  pacerStart: (lineHeight: number, position: number, readingSpeed: number) =>
    invoke<null>("pacer_start", { lineHeight, position, readingSpeed }),
  pacerReaderAt: (at: number, nowMs: number) => invoke<null>("pacer_reader_at", { at, nowMs }),
  pacerTick: (nowMs: number) => invoke<number | null>("pacer_tick", { nowMs }),
  pacerReset: (position: number) => invoke<null>("pacer_reset", { position }),
  pacerStop: () => invoke<null>("pacer_stop"),
  overlayOpen: (scriptId: string) => invoke<null>("overlay_open", { scriptId }),
  overlayClose: () => invoke<null>("overlay_close"),
  overlayScript: () => invoke<string | null>("overlay_script"),
};

export type Api = typeof api;
