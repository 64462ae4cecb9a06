// Runs the player's operations one after another: each starts once every earlier one has settled,
// whatever their outcome, so a failed load never lets the next command overtake it.
import { whenSettled } from '../bridge/errors';

export class SerialChain {
  private tail: Promise<unknown> = Promise.resolve();

  /** The last operation appended: a new value with every append, to tell whether anything was. */
  get last(): Promise<unknown> {
    return this.tail;
  }

  /** Runs the operation after every earlier one settled; the caller gets its own outcome. */
  run<T>(operation: () => Promise<T>): Promise<T> {
    const link = this.tail.then(operation);
    this.tail = whenSettled(link);
    return link;
  }

  /** Resolves once nothing more was appended while waiting. */
  async idle(): Promise<void> {
    for (;;) {
      const tail = this.tail;
      await tail;
      if (tail === this.tail) return;
    }
  }
}
