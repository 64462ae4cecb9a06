// Event handlers by event name. The shell delivers an event by calling `deliver` with the payload's JSON
// text as an argument.
import type { EventEnvelope } from '../shim';

type Handler = (envelope: EventEnvelope) => void;

export class Listeners {
  private readonly byEvent = new Map<string, Map<number, Handler>>();
  private nextId = 1;

  listen(event: string, handler: Handler): Promise<() => void> {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    const name = String(event);
    const id = this.nextId++;
    let forEvent = this.byEvent.get(name);
    if (!forEvent) this.byEvent.set(name, (forEvent = new Map()));
    forEvent.set(id, handler);
    return Promise.resolve(() => {
      this.byEvent.get(name)?.delete(id);
    });
  }

  deliver(event: string, payloadJson: string) {
    const forEvent = this.byEvent.get(event);
    if (!forEvent) return;
    const payload: unknown = JSON.parse(payloadJson);
    // A handler that unlistens or throws leaves the others their turn.
    for (const handler of [...forEvent.values()]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }
}
