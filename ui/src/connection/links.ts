// What the server connection and the playback controller ask of each other.

/** What the connection logic needs of the playback controller. */
export interface PlayerLink {
  isLoaded(): boolean;
  /** Marks the player unloaded at once and queues the unload on the player chain. */
  unload(): Promise<void>;
  waitForIdle(): Promise<void>;
  /** Reloads the loaded queue at its position; true when a load was made and succeeded. */
  reloadQueue(label: string): Promise<boolean>;
}

export const idlePlayerLink: PlayerLink = {
  isLoaded: () => false,
  unload: async () => undefined,
  waitForIdle: async () => undefined,
  reloadQueue: async () => false,
};

/** What playback and session sync read of the connection, fresh at every use. */
export interface ConnectionLink {
  /** Settles once every settings save made so far has settled; player loads wait for it. */
  settingsSaved(): Promise<unknown>;
  /** Grows whenever the server-relevant settings change; work started under an older value is stale. */
  settingsGeneration(): number;
  /** A player load succeeded: a pending quality reload that it satisfied is settled. */
  loadSucceeded(): void;
  /**
   * The drawn library is not yet the one of the settings: an offline switch, a heartbeat reload or a
   * switch of library source is under way, or the server's library could not be loaded at start.
   */
  libraryBeingReplaced(): boolean;
}
