// What the user reads for a failed call: the back end's sentence, or a
// general one when the failure is not a text.
export function errorText(error: unknown): string {
  return typeof error === "string" ? error : "Something went wrong.";
}
