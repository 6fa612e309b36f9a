/** A table's entry for a key from outside; inherited members such as "constructor" are no entries. */
export function own<T>(table: Record<string, T>, key: string): T | undefined {
  return Object.hasOwn(table, key) ? table[key] : undefined
}
