import { startPage } from "../shared/startPage";

startPage(<div />);
