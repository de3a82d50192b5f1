import { startPage } from "../shared/startPage";

startPage(<div className="p-6 text-sm text-muted">Vellora</div>);
