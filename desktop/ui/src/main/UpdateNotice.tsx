import { useState } from "react";
import { api } from "../shared/api";
import { errorText } from "../shared/errorText";
import { useUpdate } from "../shared/queries";

// "Version 0.2.0 is ready · Restart", shown while a downloaded update waits.
export function UpdateNotice() {
  const { data: version } = useUpdate();
  const [restartError, setRestartError] = useState<string | null>(null);
  if (!version) return null;

  const restart = () => {
    api.updateRestart().catch((error: unknown) => setRestartError(errorText(error)));
  };

  return (
    <div className="mt-2 text-sm">
      <button type="button" onClick={restart} className="text-left">
        <span className="text-muted">{`Version ${version} is ready · `}</span>
        <span className="font-semibold text-clay">Restart</span>
      </button>
      {restartError !== null && <p className="mt-1 text-clay">{restartError}</p>}
    </div>
  );
}
