import { useState, type FormEvent } from "react";

/**
 * The submit handler of a sign-in form: clears the last error, keeps the form busy while the
 * action runs, and shows the message of its failure.
 */
export function useFormAction(action: () => Promise<void>, errorMessage: (failure: unknown) => string) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setBusy(true);
    try {
      await action();
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  return { busy, error, submit };
}
