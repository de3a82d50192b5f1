import { startPage } from "../shared/startPage";
import { OverlayApp } from "./OverlayApp";

startPage(<OverlayApp />);
