// Where an answer's record list sits: a JSON pointer of object members ("/library/tracks").

type JsonObject = Record<string, unknown>;

/** The object holding the list `pointer` names in `root`, and the list's key there; throws when absent. */
export function placeOf(root: unknown, pointer: string): { holder: JsonObject; key: string } {
  const path = pointer.split('/').slice(1);
  const key = path.pop();
  if (key === undefined) throw new Error('no pointer');
  const holder = path.reduce<unknown>((object, member) => (object as JsonObject | undefined)?.[member], root);
  if (typeof holder !== 'object' || holder === null) throw new Error('no holder');
  return { holder: holder as JsonObject, key };
}
